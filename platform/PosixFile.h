// An open file on POSIX systems: a descriptor and the calls made on it,
// nothing of what a rebuild asks of the file system (PosixFileSystem.cpp);
// and what every POSIX part of the program asks the same way: the owners of
// a descriptor and of a folder's stream, the system's text for an error, a
// call retried when a signal interrupts it.
#pragma once

#include "FileAccess.h"
#include "Owned.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Zandorvik {

// A descriptor; -1, what a failed open gives, owns nothing. The close that
// matters, of a file written, is the caller's, on the value Release gives.
struct TDescriptorTraits {
    using TValue = int;
    static TValue Empty() noexcept { return -1; }
    static bool Valid(TValue Value) noexcept { return Value >= 0; }
    static void Close(TValue Value) noexcept { ::close(Value); }
};
using TOwnedDescriptor = TOwned<TDescriptorTraits>;

// The stream of a folder's entries (opendir, fdopendir); closing it closes
// the descriptor it reads.
struct TFolderStreamTraits {
    using TValue = DIR*;
    static TValue Empty() noexcept { return nullptr; }
    static bool Valid(TValue Value) noexcept { return Value != nullptr; }
    static void Close(TValue Value) noexcept { ::closedir(Value); }
};
using TFolderStream = TOwned<TFolderStreamTraits>;

// The system's text for an error number, as the system gives it.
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

    // The owner exists before the descriptor does, so that no failed
    // allocation can strand one. False, with errno, when the open fails.
    bool Open(const std::string& Path, int Flags, mode_t Mode = 0);
    void Adopt(int Descriptor);
    int Descriptor() const { return FFd.Get(); }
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

    TOwnedDescriptor FFd;
    std::optional<TFileIdentity> FIdentity;
    std::int64_t FWrittenBehind = 0;
    std::uint64_t FOpening = 0;
    static std::atomic<std::uint64_t> Openings;
};

} // namespace Zandorvik
