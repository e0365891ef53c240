/*
 * Wraps the raw read, write, pwrite, fsync, close and open calls of one owned descriptor, retrying
 * each call that is interrupted and turning any other failure into EBenchError through
 * ThrowSystemError; Write and WriteAt loop until every byte is out.
 */
#include "Descriptor.h"

#include "BenchError.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace ZandorvikBench {

using Zandorvik::RetryInterrupted;

std::size_t TDescriptor::Read(void* Buffer, std::size_t Count)
{
    // One read only, so a short count can come back; callers loop until it returns 0.
    const ssize_t Got = RetryInterrupted([&] { return ::read(Get(), Buffer, Count); });
    if (Got < 0)
        ThrowSystemError("read");
    return static_cast<std::size_t>(Got);
}

void TDescriptor::Write(const void* Buffer, std::size_t Count)
{
    const char* Bytes = static_cast<const char*>(Buffer);
    while (Count > 0) {
        const ssize_t Put = RetryInterrupted([&] { return ::write(Get(), Bytes, Count); });
        // A zero count is taken as failure too, since retrying it could loop for ever.
        if (Put <= 0)
            ThrowSystemError("write");
        Bytes += Put;
        Count -= static_cast<std::size_t>(Put);
    }
}

void TDescriptor::WriteAt(off_t Offset, const void* Buffer, std::size_t Count)
{
    const char* Bytes = static_cast<const char*>(Buffer);
    while (Count > 0) {
        // pwrite leaves the file position alone; Offset is advanced here after each partial write.
        const ssize_t Put = RetryInterrupted([&] { return ::pwrite(Get(), Bytes, Count, Offset); });
        if (Put <= 0)
            ThrowSystemError("pwrite");
        Bytes += Put;
        Offset += Put;
        Count -= static_cast<std::size_t>(Put);
    }
}

void TDescriptor::Sync()
{
    if (::fsync(Get()) != 0)
        ThrowSystemError("fsync");
}

void TDescriptor::Close()
{
    // Release gives up ownership first, so the descriptor is not closed a second time when this
    // object is dropped, even if close fails.
    if (::close(FFd.Release()) != 0)
        ThrowSystemError("close");
}

TDescriptor OpenFile(const std::string& Path, int Flags, mode_t Mode)
{
    // O_CLOEXEC keeps the descriptor out of the programs the benchmark starts.
    TDescriptor File(::open(Path.c_str(), Flags | O_CLOEXEC, Mode));
    if (File.Get() < 0)
        ThrowSystemError("open " + Path);
    return File;
}

void WarmCache(const std::string& Path)
{
    TDescriptor File = OpenFile(Path, O_RDONLY);
    std::vector<char> Chunk(1 << 20);
    while (File.Read(Chunk.data(), Chunk.size()) > 0) {
    }
}

} // namespace ZandorvikBench
