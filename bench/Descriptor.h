// An open file descriptor of the benchmark's, owned as the program owns one
// and closed when dropped. The benchmark reads and writes through it with the
// plain system calls, so that what it times beside the rebuild is the least a
// program can do.
#pragma once

#include "PosixFile.h"

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace ZandorvikBench {

class TDescriptor {
public:
    explicit TDescriptor(int Fd = -1) : FFd(Fd) {}

    int Get() const { return FFd.Get(); }

    // Up to Count bytes; 0 at the end. EBenchError.
    std::size_t Read(void* Buffer, std::size_t Count);
    // Exactly Count bytes, at the position or at Offset. EBenchError.
    void Write(const void* Buffer, std::size_t Count);
    void WriteAt(off_t Offset, const void* Buffer, std::size_t Count);
    // fsync. EBenchError.
    void Sync();
    // Closes now and reports what the system says. EBenchError.
    void Close();

private:
    Zandorvik::TOwnedDescriptor FFd;
};

// open(2) with O_CLOEXEC; EBenchError.
TDescriptor OpenFile(const std::string& Path, int Flags, mode_t Mode = 0644);

// Reads a file through, so that a run that follows finds it in the page
// cache: the disk's speed stays out of the figures.
void WarmCache(const std::string& Path);

} // namespace ZandorvikBench
