/*
 * Implements an open POSIX file over one owned descriptor, which every call here uses. Open and
 * Adopt install a new descriptor, stamp it from a counter shared by all files and drop the cached
 * identity. Reads and writes go to explicit offsets and are retried when a signal interrupts them;
 * each write may start early write-back. Flush, SetSize, Reserve and Close report failure by
 * throwing EWriteError.
 */
#include "PosixFile.h"

#include "Failures.h"

#include <cstring>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Zandorvik {

std::string SystemText(int Error)
{
    return std::strerror(Error);
}

TFileIdentity IdentityOf(const struct stat& Info)
{
    return {static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
}

std::atomic<std::uint64_t> TPosixFile::Openings{0};

bool TPosixFile::Open(const std::string& Path, int Flags, mode_t Mode)
{
    Adopt(RetryInterrupted([&] { return ::open(Path.c_str(), Flags, Mode); }));
    return FFd.Valid();
}

void TPosixFile::Adopt(int Descriptor)
{
    FFd.Reset(Descriptor);
    // Each adoption, even of a failed open, takes the next counter value, so a file opened later
    // always has the larger Opening.
    FOpening = ++Openings;
    FIdentity.reset();
}

std::size_t TPosixFile::ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count)
{
    const ssize_t Got = RetryInterrupted([&] { return ::pread(FFd.Get(), Buffer, Count, static_cast<off_t>(Offset)); });
    // A failed read returns zero bytes, the same as end of file.
    return Got >= 0 ? static_cast<std::size_t>(Got) : 0;
}

std::size_t TPosixFile::WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count)
{
    const ssize_t Put =
        RetryInterrupted([&] { return ::pwrite(FFd.Get(), Buffer, Count, static_cast<off_t>(Offset)); });
    if (Put < 0)
        return 0;
    WriteBehind(Offset + Put);
    return static_cast<std::size_t>(Put);
}

std::int64_t TPosixFile::Size()
{
    struct stat Info;
    return ::fstat(FFd.Get(), &Info) == 0 ? static_cast<std::int64_t>(Info.st_size) : 0;
}

TFileIdentity TPosixFile::Identity()
{
    // The identity is cached until the next Open or Adopt replaces the descriptor.
    if (!FIdentity) {
        struct stat Info;
        if (::fstat(FFd.Get(), &Info) != 0)
            return {};
        FIdentity = IdentityOf(Info);
    }
    return *FIdentity;
}

void TPosixFile::Flush()
{
    // A file system that keeps nothing to flush says so with EINVAL.
    if (::fsync(FFd.Get()) != 0 && errno != EINVAL)
        throw EWriteError();
}

void TPosixFile::SetSize(std::int64_t Length)
{
    if (RetryInterrupted([&] { return ::ftruncate(FFd.Get(), static_cast<off_t>(Length)); }) != 0)
        throw EWriteError();
}

void TPosixFile::Reserve(std::int64_t Length)
{
    // A file that is already at least Length bytes long needs no reservation.
    if (Length <= Size())
        return;
#ifdef FALLOC_FL_KEEP_SIZE
    // The blocks are had past the end without lengthening the file: the old
    // table stays byte for byte whatever stops the program meanwhile.
    if (RetryInterrupted([&] { return ::fallocate(FFd.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(Length)); }) ==
        0)
        return;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        throw EWriteError();
#endif
    // A file system that cannot reserve (FUSE, some network ones) is asked
    // at least whether the room is free.
    struct statvfs Room;
    // For example, 10 MiB still missing with 4096-byte fragments needs (10485760 + 4095) / 4096 =
    // 2560 free blocks; fewer in f_bavail throws.
    if (::fstatvfs(FFd.Get(), &Room) == 0 && Room.f_frsize > 0 &&
        (static_cast<std::uint64_t>(Length - Size()) + Room.f_frsize - 1) / Room.f_frsize > Room.f_bavail)
        throw EWriteError();
}

void TPosixFile::Close()
{
    // Release takes the descriptor from the owner first, so it is never closed a second time, even
    // when this close fails.
    if (::close(FFd.Release()) != 0 && errno != EINTR)
        throw EWriteError();
}

void TPosixFile::WriteBehind(std::int64_t End)
{
#ifdef SYNC_FILE_RANGE_WRITE
    constexpr std::int64_t Stride = 8 << 20;
    // With 8 MiB stride, writes ending at 5 MiB start nothing; one ending at 9 MiB starts 0 to 9
    // MiB, and later writes count from 9 MiB.
    if (End - FWrittenBehind >= Stride) {
        ::sync_file_range(FFd.Get(), FWrittenBehind, End - FWrittenBehind, SYNC_FILE_RANGE_WRITE);
        FWrittenBehind = End;
    }
#else
    (void)End;
#endif
}

} // namespace Zandorvik
