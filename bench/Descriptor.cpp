#include "Descriptor.h"

#include "BenchError.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace ZandorvikBench {

TDescriptor& TDescriptor::operator=(TDescriptor&& Other) noexcept
{
    std::swap(FFd, Other.FFd);
    return *this;
}

TDescriptor::~TDescriptor()
{
    if (FFd >= 0)
        ::close(FFd);
}

std::size_t TDescriptor::Read(void* Buffer, std::size_t Count)
{
    for (;;) {
        const ssize_t Got = ::read(FFd, Buffer, Count);
        if (Got >= 0)
            return static_cast<std::size_t>(Got);
        if (errno != EINTR)
            ThrowSystemError("read");
    }
}

void TDescriptor::Write(const void* Buffer, std::size_t Count)
{
    const char* Bytes = static_cast<const char*>(Buffer);
    while (Count > 0) {
        const ssize_t Put = ::write(FFd, Bytes, Count);
        if (Put < 0 && errno == EINTR)
            continue;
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
        const ssize_t Put = ::pwrite(FFd, Bytes, Count, Offset);
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            ThrowSystemError("pwrite");
        Bytes += Put;
        Offset += Put;
        Count -= static_cast<std::size_t>(Put);
    }
}

void TDescriptor::Sync()
{
    if (::fsync(FFd) != 0)
        ThrowSystemError("fsync");
}

void TDescriptor::Close()
{
    const int Fd = std::exchange(FFd, -1);
    if (::close(Fd) != 0)
        ThrowSystemError("close");
}

TDescriptor OpenFile(const std::string& Path, int Flags, mode_t Mode)
{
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
