// An open file on POSIX systems: a descriptor and the calls made on it,
// nothing of what a rebuild asks of the file system (PosixFileSystem.cpp).
#pragma once

#include "FileAccess.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace Zandorvik {

// The system's text for an error number.
std::string SystemText(int Error);

TFileIdentity IdentityOf(const struct stat& Info);

// Call, again for as long as a signal interrupts it (EINTR).
template <class TCall>
auto RetryInterrupted(TCall&& Call) -> decltype(Call())
{
    for (;;) {
        const auto Result = Call();
        if (Result >= 0 || errno != EINTR)
            return Result;
    }
}

class TPosixFile : public TFileHandle {
public:
    TPosixFile() = default;
    ~TPosixFile() override;

    // The owner exists before the descriptor does, so that no failed
    // allocation can strand one. False, with errno, when the open fails.
    bool Open(const std::string& Path, int Flags, mode_t Mode = 0);
    void Adopt(int Descriptor);
    int Descriptor() const { return FFd; }
    // Tells which of two files was opened first.
    std::uint64_t Opening() const { return FOpening; }

    std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) override;
    std::size_t WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count) override;
    std::int64_t Size() override;
    // An open file stays the same file: asked of the system once.
    TFileIdentity Identity() override;
    void Flush() override;
    void SetSize(std::int64_t Length) override;
    void Reserve(std::int64_t Length) override;
    void Close() override;

private:
    // Starts the disk on what has been written so far, a few mebibytes at a
    // time, so that the flush at the end has little left to wait for.
    void WriteBehind(std::int64_t End);

    int FFd = -1;
    std::optional<TFileIdentity> FIdentity;
    std::int64_t FWrittenBehind = 0;
    std::uint64_t FOpening = 0;
    static std::atomic<std::uint64_t> Openings;
};

} // namespace Zandorvik
