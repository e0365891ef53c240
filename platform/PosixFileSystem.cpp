// What a rebuild asks of the file system on POSIX systems (the file object
// itself is PosixFile.*), with the sharing rules of the Windows build: the
// container is held with a shared lock, a table being written with an
// exclusive one. A .tbl is never truncated and rewritten where it can be
// replaced: the new table is written beside it and renamed over it.
#include "FileAccess.h"

#include "Failures.h"
#include "InterruptRegistry.h"
#include "PosixFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace Zandorvik {

namespace {

// POSIX has no text of its own for a sharing conflict.
const char* const SharingConflictText = "The file is in use by another opener and cannot be shared";
const char* const NotRegularText = "Not a regular file";

bool RegularFileAt(const std::string& Path)
{
    struct stat Info;
    return ::stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

// Lexical, as the Windows build's full-path call is: the file need not exist.
std::string Absolute(const std::string& Path)
{
    std::string Joined = Path;
    if (Path.empty() || Path[0] != '/') {
        std::vector<char> Cwd(PATH_MAX);
        while (!::getcwd(Cwd.data(), Cwd.size())) {
            if (errno != ERANGE)
                return Path;
            Cwd.resize(Cwd.size() * 2);
        }
        Joined = std::string(Cwd.data()) + "/" + Path;
    }
    std::vector<std::string> Parts;
    std::string::size_type Start = 0;
    while (Start <= Joined.size()) {
        std::string::size_type End = Joined.find('/', Start);
        if (End == std::string::npos)
            End = Joined.size();
        const std::string Part = Joined.substr(Start, End - Start);
        if (Part == "..") {
            if (!Parts.empty())
                Parts.pop_back();
        } else if (!Part.empty() && Part != ".") {
            Parts.push_back(Part);
        }
        Start = End + 1;
    }
    std::string Result;
    for (const std::string& Part : Parts)
        Result += "/" + Part;
    return Result.empty() ? "/" : Result;
}

std::unique_ptr<TFileHandle> OpenShared(const std::string& Path)
{
    // Non-blocking, so that a pipe put in the file's place cannot stall the open.
    auto File = std::make_unique<TPosixFile>();
    if (!File->Open(Path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
        throw EFOpenError(Absolute(Path), SystemText(errno));
    // Others may read and write the container; only a writer that shares
    // nothing, another run writing this file as its .tbl, keeps it from us.
    if (::flock(File->Descriptor(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        throw EFOpenError(Absolute(Path), SharingConflictText);
    return File;
}

// The failure of creating the file at Path, with the system's text or ours.
EFCreateError CreateFailure(const std::string& Path, const std::string& Text)
{
    return EFCreateError(Absolute(Path), Text);
}

EFCreateError CreateFailure(const std::string& Path, int Error)
{
    return CreateFailure(Path, SystemText(Error));
}


#ifdef __linux__
// True where a flush of the whole file system holding the open file
// Descriptor writes back every file of it and reports a failure to write
// back any of them since that descriptor was opened: Linux from 5.8 on, and
// only for the disk file systems known to keep their files' data in the
// kernel's own cache. A FUSE or network file system, or any other, may keep
// what it has been given elsewhere, where such a flush never reaches it:
// there each file is flushed on its own.
bool FlushReportsEveryFile(int Descriptor)
{
    static const bool KernelReports = [] {
        struct utsname Name;
        int Major = 0;
        int Minor = 0;
        return ::uname(&Name) == 0 && std::sscanf(Name.release, "%d.%d", &Major, &Minor) == 2 &&
               (Major > 5 || (Major == 5 && Minor >= 8));
    }();
    struct statfs Info;
    if (!KernelReports || ::fstatfs(Descriptor, &Info) != 0)
        return false;
    switch (static_cast<unsigned long>(Info.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}
#endif

// A rename is durable once its folder is. Returns the error that kept the
// folder from being flushed, 0 when it was; a folder that cannot be flushed
// still has the new table in place.
int FlushFolder(const std::string& Folder) noexcept
{
    const TOwnedDescriptor Synced(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!Synced.Valid())
        return errno;
    // A file system that keeps nothing to flush says so with EINVAL.
    return ::fsync(Synced.Get()) == 0 || errno == EINVAL ? 0 : errno;
}

bool TryLock(int Descriptor)
{
    return ::flock(Descriptor, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// Descriptors of the table's side are opened without following a symbolic
// link and without blocking on a pipe put in a file's place.
constexpr int WriteFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

std::string FolderOf(const std::string& Path)
{
    const std::string::size_type Slash = Path.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

// True when Path still names the open File.
bool StillNamed(const std::string& Path, TPosixFile& File)
{
    struct stat Named;
    return ::lstat(Path.c_str(), &Named) == 0 && IdentityOf(Named) == File.Identity();
}

enum class TLeftover { Removed, HeldByAnotherRun, Stays };

// Removes what stands at a scratch file's name by its name alone, never
// writing into it: whatever it is (a leftover, a link to some other file or
// to the .tbl, another user's file), its target and its other names are left
// as they are. A run holds its own scratch file locked from the moment it is
// made; a file that is locked is a live run's and stays, and so does one
// this run cannot tell about (one it may not read) or cannot remove.
TLeftover RemoveLeftover(const std::string& Path)
{
    struct stat Named;
    if (::lstat(Path.c_str(), &Named) != 0)
        return errno == ENOENT ? TLeftover::Removed : TLeftover::Stays;
    if (S_ISDIR(Named.st_mode))
        return TLeftover::Stays;
    if (!S_ISREG(Named.st_mode))
        return ::unlink(Path.c_str()) == 0 ? TLeftover::Removed : TLeftover::Stays;
    TPosixFile Leftover;
    if (!Leftover.Open(Path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW))
        return TLeftover::Stays;
    if (::flock(Leftover.Descriptor(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return TLeftover::HeldByAnotherRun;
    // Removed while locked, so that no other run takes it for a leftover at
    // the same time and removes a new file of its own in its place.
    if (!StillNamed(Path, Leftover) || ::unlink(Path.c_str()) != 0)
        return TLeftover::Stays;
    return TLeftover::Removed;
}

class TPosixFiles : public TFileSystem {
public:
    bool FileExists(const std::string& Path) override { return RegularFileAt(Path); }
    std::string AbsolutePath(const std::string& Path) override { return Absolute(Path); }
    std::unique_ptr<TFileHandle> OpenForReading(const std::string& Path) override { return OpenShared(Path); }

    TScratchFile CreateScratch(const std::string& Path) override
    {
        PrepareInterrupts();
        // Made and remembered for removal with no interrupt in between.
        const TInterruptHold Hold;
        TScratchFile Scratch;
        // Always a new file of this run's own: what stands at the name is
        // removed first, and a name taken again meanwhile is tried once more.
        for (int Attempt = 0; Attempt < 3; ++Attempt) {
            auto File = std::make_unique<TPosixFile>();
            int Error = 0;
            bool Taken = false;
            // Made and listed for an interrupt to remove in one step, which
            // no interrupt on another thread can come between.
            const bool Made = MakeScratch(Path, [&] {
                if (!File->Open(Path, WriteFlags | O_CREAT | O_EXCL, 0666)) {
                    Error = errno;
                    return false;
                }
                // Between the create and the lock another run may take it
                // for a leftover and remove it: that run goes on, this one
                // is the later.
                Taken = !TryLock(File->Descriptor()) || !StillNamed(Path, *File);
                return !Taken;
            });
            if (Made) {
                Scratch.File = std::move(File);
                return Scratch;
            }
            if (Taken) {
                Scratch.HeldByAnotherRun = true;
                return Scratch;
            }
            if (Error != EEXIST)
                return Scratch; // the folder takes no new file
            switch (Zandorvik::RemoveLeftover(Path)) {
            case TLeftover::Removed:
                break;
            case TLeftover::HeldByAnotherRun:
                Scratch.HeldByAnotherRun = true;
                return Scratch;
            case TLeftover::Stays:
                return Scratch;
            }
        }
        return Scratch;
    }

    std::unique_ptr<TFileHandle> CreateTemporary() override
    {
        PrepareInterrupts();
        const char* Folder = std::getenv("TMPDIR");
        const std::string Base = Folder && *Folder ? Folder : "/tmp";
        auto File = std::make_unique<TPosixFile>();
#ifdef O_TMPFILE
        if (File->Open(Base, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600))
            return File;
#endif
        std::string Template = Base + "/zandorvik-XXXXXX";
        File->Adopt(::mkostemp(Template.data(), O_CLOEXEC));
        if (File->Descriptor() < 0)
            throw CreateFailure(Template, errno);
        ::unlink(Template.c_str());
        return File;
    }

    TExistingTable OpenTable(const std::string& Path, const TFileIdentity& Container) override
    {
        PrepareInterrupts();
        TExistingTable Old;
        struct stat Named;
        if (::lstat(Path.c_str(), &Named) != 0) {
            if (errno == ENOENT)
                return Old;
            throw CreateFailure(Path, errno);
        }
        if (S_ISLNK(Named.st_mode)) {
            // Replaced, never written through; but not when it leads to
            // the container itself, which the run still reads.
            struct stat Target;
            if (::stat(Path.c_str(), &Target) == 0 && IdentityOf(Target) == Container)
                throw CreateFailure(Path, SharingConflictText);
            return Old;
        }
        auto File = std::make_unique<TPosixFile>();
        if (!File->Open(Path, WriteFlags))
            throw CreateFailure(Path, errno);
        const int Fd = File->Descriptor();
        struct stat Opened;
        const char* Refusal = nullptr;
        if (::fstat(Fd, &Opened) != 0 || !S_ISREG(Opened.st_mode))
            Refusal = NotRegularText;
        else if (IdentityOf(Opened) == Container || !TryLock(Fd))
            Refusal = SharingConflictText;
        if (Refusal)
            throw CreateFailure(Path, Refusal);
        Old.Links = static_cast<std::uint32_t>(Opened.st_nlink);
        Old.File = std::move(File);
        return Old;
    }

    std::unique_ptr<TFileHandle> CreateTable(const std::string& Path) override
    {
        PrepareInterrupts();
        auto File = std::make_unique<TPosixFile>();
        int Error = 0;
        // Listed for an interrupt to remove until it is kept, as a scratch
        // file is: a new .tbl is no table until it is whole.
        if (!MakeScratch(Path, [&] {
                if (File->Open(Path, WriteFlags | O_CREAT | O_EXCL, 0666))
                    return true;
                Error = errno;
                return false;
            }))
            throw CreateFailure(Path, Error);
        if (!TryLock(File->Descriptor())) {
            Remove(Path);
            throw CreateFailure(Path, SharingConflictText);
        }
        return File;
    }

    void Keep(const std::string& TablePath) noexcept override
    {
        UnregisterScratch(TablePath);
    }

    void Replace(const std::string& ScratchPath, const std::string& TablePath) override
    {
        // The new table keeps the permissions the old one had.
        struct stat Old;
        if (::lstat(TablePath.c_str(), &Old) == 0 && S_ISREG(Old.st_mode))
            ::chmod(ScratchPath.c_str(), Old.st_mode & 07777);
        // Renamed and forgotten with no interrupt in between.
        const TInterruptHold Hold;
        if (::rename(ScratchPath.c_str(), TablePath.c_str()) != 0)
            throw CreateFailure(TablePath, errno);
        UnregisterScratch(ScratchPath);
    }

    bool FlushTogether(const std::vector<TFileHandle*>& Files) override
    {
#ifdef __linux__
        // Each file system is flushed through the file of it opened first:
        // a failure to write back any of the others came after that, and
        // is reported there.
        std::map<std::uint64_t, TPosixFile*> First;
        for (TFileHandle* File : Files) {
            auto* Posix = dynamic_cast<TPosixFile*>(File);
            if (!Posix)
                return false;
            TPosixFile*& Oldest = First[File->Identity().Volume];
            if (!Oldest || Posix->Opening() < Oldest->Opening())
                Oldest = Posix;
        }
        for (const auto& Volume : First)
            if (!FlushReportsEveryFile(Volume.second->Descriptor()))
                return false;
        bool Durable = true;
        for (const auto& Volume : First)
            Durable = ::syncfs(Volume.second->Descriptor()) == 0 && Durable;
        return Durable;
#else
        (void)Files;
        return false;
#endif
    }

    bool ReplacesOpenFiles() override
    {
        return true;
    }

    std::vector<std::string> FlushFolders(const std::vector<std::string>& TablePaths) override
    {
        std::map<std::string, int> Errors;
        for (const std::string& Path : TablePaths)
            Errors.emplace(FolderOf(Path), 0);
        for (auto& Folder : Errors)
            Folder.second = FlushFolder(Folder.first);
        std::vector<std::string> Texts;
        Texts.reserve(TablePaths.size());
        for (const std::string& Path : TablePaths) {
            const int Error = Errors[FolderOf(Path)];
            Texts.push_back(Error != 0 ? SystemText(Error) : std::string());
        }
        return Texts;
    }

    EFCreateError InUse(const std::string& Path) override
    {
        return CreateFailure(Path, SharingConflictText);
    }

    void Remove(const std::string& ScratchPath) noexcept override
    {
        const TInterruptHold Hold;
        ::unlink(ScratchPath.c_str());
        UnregisterScratch(ScratchPath);
    }

    void RemoveLeftover(const std::string& Path) noexcept override
    {
        Zandorvik::RemoveLeftover(Path);
    }
};

} // namespace

TFileSystem& SystemFiles()
{
    static TPosixFiles Files;
    return Files;
}

} // namespace Zandorvik
