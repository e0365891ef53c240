// Files on POSIX systems, with the sharing rules of the Windows build: the
// container is held with a shared lock, the .tbl with an exclusive one that
// is taken before the file is truncated, so a .tbl that is also the open
// container (by name, hard link or symbolic link) is never emptied.
#include "FileAccess.h"

#include "Failures.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zandorvik {

namespace {

// POSIX has no text of its own for a sharing conflict.
const char* const SharingConflictText = "The file is in use by another opener and cannot be shared";
const char* const NotRegularText = "Not a regular file";

std::string SystemText(int Error)
{
    return std::strerror(Error);
}

class TPosixFile : public TFileHandle {
public:
    explicit TPosixFile(int Descriptor) : Fd(Descriptor) {}
    ~TPosixFile() override
    {
        if (Fd >= 0)
            ::close(Fd);
    }

    std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) override
    {
        for (;;) {
            const ssize_t Got = ::pread(Fd, Buffer, Count, static_cast<off_t>(Offset));
            if (Got >= 0)
                return static_cast<std::size_t>(Got);
            if (errno != EINTR)
                return 0;
        }
    }

    std::size_t WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count) override
    {
        for (;;) {
            const ssize_t Put = ::pwrite(Fd, Buffer, Count, static_cast<off_t>(Offset));
            if (Put >= 0)
                return static_cast<std::size_t>(Put);
            if (errno != EINTR)
                return 0;
        }
    }

    std::int64_t Size() override
    {
        struct stat Info;
        return ::fstat(Fd, &Info) == 0 ? static_cast<std::int64_t>(Info.st_size) : 0;
    }

    void Close() override
    {
        const int Descriptor = Fd;
        Fd = -1;
        if (::close(Descriptor) != 0 && errno != EINTR)
            throw EWriteError();
    }

private:
    int Fd;
};

bool IsRegular(int Descriptor)
{
    struct stat Info;
    return ::fstat(Descriptor, &Info) == 0 && S_ISREG(Info.st_mode);
}

} // namespace

bool FileExists(const std::string& Path)
{
    struct stat Info;
    return ::stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

std::string AbsolutePath(const std::string& Path)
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
    // Lexical, as the Windows build's full-path call is: the file need not exist.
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

std::unique_ptr<TFileHandle> OpenContainerFile(const std::string& Path)
{
    // Non-blocking, so that a pipe put in the file's place cannot stall the open.
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (Fd < 0)
        throw EFOpenError(AbsolutePath(Path), SystemText(errno));
    auto File = std::make_unique<TPosixFile>(Fd);
    // Others may read and write the container; only a writer that shares
    // nothing, another run writing this file as its .tbl, keeps it from us.
    if (::flock(Fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        throw EFOpenError(AbsolutePath(Path), SharingConflictText);
    return File;
}

std::unique_ptr<TFileHandle> CreateTableFile(const std::string& Path)
{
    const int Flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    bool Created = false;
    int Fd = ::open(Path.c_str(), Flags);
    if (Fd < 0 && errno == ENOENT) {
        Fd = ::open(Path.c_str(), Flags | O_CREAT | O_EXCL, 0666);
        Created = Fd >= 0;
    }
    if (Fd < 0)
        throw EFCreateError(AbsolutePath(Path), SystemText(errno));
    auto File = std::make_unique<TPosixFile>(Fd);

    const char* Refusal = nullptr;
    if (!IsRegular(Fd))
        Refusal = NotRegularText;
    else if (::flock(Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        Refusal = SharingConflictText;
    if (Refusal) {
        if (Created)
            ::unlink(Path.c_str());
        throw EFCreateError(AbsolutePath(Path), Refusal);
    }
    if (!Created && ::ftruncate(Fd, 0) != 0)
        throw EFCreateError(AbsolutePath(Path), SystemText(errno));
    return File;
}

} // namespace Zandorvik
