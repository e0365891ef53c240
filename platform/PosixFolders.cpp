#include "Folders.h"

#include "Failures.h"
#include "FileAccess.h"
#include "PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zandorvik {

namespace {

[[noreturn]] void CannotOpen(const std::string& Path, int Error)
{
    throw EFOpenError(SystemFiles().AbsolutePath(Path), SystemText(Error));
}

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

TFileIdentity FolderIdentity(int Folder, const std::string& Path)
{
    struct stat Info;
    if (fstat(Folder, &Info) != 0)
        CannotOpen(Path, errno);
    return IdentityOf(Info);
}

enum class TKind { Folder, File, LeftOut, Unexamined };

struct TEntryKind {
    TKind Kind;
    // For an entry the system would not examine: its error, and whether the
    // entry might be a folder for all the listing told.
    int Error = 0;
    bool MaybeFolder = false;
};

TEntryKind KindOf(int Folder, const dirent& Entry)
{
    if (Entry.d_type == DT_DIR)
        return {TKind::Folder};
    struct stat Info;
    if (fstatat(Folder, Entry.d_name, &Info, AT_SYMLINK_NOFOLLOW) != 0) {
        // ENOENT: gone since the folder was listed.
        if (errno == ENOENT)
            return {TKind::LeftOut};
        return {TKind::Unexamined, errno, Entry.d_type == DT_UNKNOWN};
    }
    if (S_ISDIR(Info.st_mode))
        return {TKind::Folder};
    if (!S_ISLNK(Info.st_mode))
        return {TKind::File};
    // Only a link to a folder is left out; a link to nothing, or to itself,
    // is for its job to report.
    if (fstatat(Folder, Entry.d_name, &Info, 0) == 0)
        return {S_ISDIR(Info.st_mode) ? TKind::LeftOut : TKind::File};
    if (errno == ENOENT || errno == ELOOP)
        return {TKind::File};
    return {TKind::Unexamined, errno, false};
}

} // namespace

struct TFolderWalk::TPlace {
    TOwnedDescriptor Folder;
    // Every folder from the first to the one the walk stands in.
    std::vector<TFileIdentity> Trail;
};

TFolderWalk::TFolderWalk(const std::string& Path) : FPlace(std::make_unique<TPlace>())
{
    FPlace->Folder = TOwnedDescriptor(open(Path.c_str(), FolderFlags));
    if (!FPlace->Folder.Valid())
        CannotOpen(Path, errno);
    FPlace->Trail.push_back(FolderIdentity(FPlace->Folder.Get(), Path));
}

TFolderWalk::~TFolderWalk() = default;

TFolderListing TFolderWalk::List(const std::string& Path)
{
    const int Folder = FPlace->Folder.Get();
    // The listing reads a descriptor of its own, which shares the walk's
    // position in the folder but not its life: openat and fstatat do not
    // use that position.
    TOwnedDescriptor Reading(dup(Folder));
    if (!Reading.Valid())
        CannotOpen(Path, errno);
    const TFolderStream Listed(fdopendir(Reading.Get()));
    if (!Listed.Valid())
        CannotOpen(Path, errno);
    Reading.Release();
    rewinddir(Listed.Get());
    TFolderListing Listing;
    for (;;) {
        errno = 0;
        const dirent* Entry = readdir(Listed.Get());
        if (!Entry) {
            if (errno != 0)
                CannotOpen(Path, errno);
            break;
        }
        const std::string Name = Entry->d_name;
        if (Name == "." || Name == "..")
            continue;
        const TEntryKind Kind = KindOf(Folder, *Entry);
        if (Kind.Kind == TKind::Folder)
            Listing.Folders.push_back(Name);
        else if (Kind.Kind == TKind::File)
            Listing.Files.push_back(Name);
        else if (Kind.Kind == TKind::Unexamined)
            Listing.Unexamined.push_back({Name, TrimErrorText(SystemText(Kind.Error)), Kind.MaybeFolder});
    }
    return Listing;
}

bool TFolderWalk::Enter(const std::string& Name, const std::string& Path)
{
    TOwnedDescriptor Child(openat(FPlace->Folder.Get(), Name.c_str(), FolderFlags | O_NOFOLLOW));
    if (!Child.Valid()) {
        // Gone, or made a link or a file, since the folder was listed.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
            return false;
        CannotOpen(Path, errno);
    }
    const TFileIdentity Identity = FolderIdentity(Child.Get(), Path);
    if (std::find(FPlace->Trail.begin(), FPlace->Trail.end(), Identity) != FPlace->Trail.end())
        return false;
    FPlace->Folder = std::move(Child);
    FPlace->Trail.push_back(Identity);
    return true;
}

void TFolderWalk::Leave(const std::string& Path)
{
    FPlace->Trail.pop_back();
    const TFileIdentity& Wanted = FPlace->Trail.back();
    TOwnedDescriptor Parent(openat(FPlace->Folder.Get(), "..", FolderFlags));
    if (!Parent.Valid() || !(FolderIdentity(Parent.Get(), Path) == Wanted)) {
        // The folder stepped out of has been moved elsewhere: the way back
        // is by the path.
        Parent = TOwnedDescriptor(open(Path.c_str(), FolderFlags));
        if (!Parent.Valid())
            CannotOpen(Path, errno);
        if (!(FolderIdentity(Parent.Get(), Path) == Wanted))
            CannotOpen(Path, ENOENT);
    }
    FPlace->Folder = std::move(Parent);
}

namespace {

bool IsDigit(char Character)
{
    return Character >= '0' && Character <= '9';
}

unsigned char Folded(char Character)
{
    const auto Byte = static_cast<unsigned char>(Character);
    return Byte >= 'A' && Byte <= 'Z' ? static_cast<unsigned char>(Byte - 'A' + 'a') : Byte;
}

// Below zero, zero or above as Left comes before, with or after Right, runs
// of digits taken by their value and ASCII letters without regard to case.
int NaturalOrder(const std::string& Left, const std::string& Right)
{
    std::size_t L = 0;
    std::size_t R = 0;
    while (L < Left.size() && R < Right.size()) {
        if (IsDigit(Left[L]) && IsDigit(Right[R])) {
            while (L < Left.size() && Left[L] == '0')
                ++L;
            while (R < Right.size() && Right[R] == '0')
                ++R;
            std::size_t LeftEnd = L;
            std::size_t RightEnd = R;
            while (LeftEnd < Left.size() && IsDigit(Left[LeftEnd]))
                ++LeftEnd;
            while (RightEnd < Right.size() && IsDigit(Right[RightEnd]))
                ++RightEnd;
            // Without their leading zeros, the longer run is the larger value.
            if (LeftEnd - L != RightEnd - R)
                return LeftEnd - L < RightEnd - R ? -1 : 1;
            const int Digits = Left.compare(L, LeftEnd - L, Right, R, RightEnd - R);
            if (Digits != 0)
                return Digits;
            L = LeftEnd;
            R = RightEnd;
            continue;
        }
        if (Folded(Left[L]) != Folded(Right[R]))
            return Folded(Left[L]) < Folded(Right[R]) ? -1 : 1;
        ++L;
        ++R;
    }
    return (L < Left.size()) - (R < Right.size());
}

} // namespace

bool NameBefore(const std::string& Left, const std::string& Right)
{
    const int Order = NaturalOrder(Left, Right);
    return Order != 0 ? Order < 0 : Left < Right;
}

bool IsFolder(const std::string& Path)
{
    struct stat Info;
    return stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

std::optional<std::int64_t> FileSize(const std::string& Path)
{
    struct stat Info;
    if (stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(Info.st_size);
}

std::string InFolder(const std::string& Folder, const std::string& Name)
{
    return !Folder.empty() && Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

std::string PathBeyondLimit(const std::string& Path)
{
    // The system's rule for a whole path, its closing zero counted: each
    // part of one found by a walk is a name the system listed.
    return Path.size() >= PATH_MAX ? TrimErrorText(SystemText(ENAMETOOLONG)) : std::string();
}

} // namespace Zandorvik
