// A stream over an open file. Reads go through a buffer, so that a walk over
// many small entries costs a system call per buffer, not per entry.
#pragma once

#include "FileAccess.h"
#include "PageCache.h"
#include "Stream.h"
#include "WorkingMemory.h"

#include <optional>

namespace Zandorvik {

class TFileStream : public TStream {
public:
    explicit TFileStream(std::unique_ptr<TFileHandle>&& Handle);

    std::size_t Read(void* Buffer, std::size_t Count) override;
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return FFile->Size(); }
    // Hands the buffered bytes straight to Target.
    void CopyTo(TStream& Target, std::int64_t Count) override;

    TFileHandle& Handle() { return *FFile; }
    // Gives the file up to be held without the stream's buffers.
    std::unique_ptr<TFileHandle> TakeHandle() { return std::move(FFile); }
    // Makes what was written durable; EWriteError.
    void Flush() { FFile->Flush(); }
    // Closes the file, reporting a failure to finish writing it.
    void Close();

private:
    static constexpr std::size_t BufferSize = 256 * 1024;
    // A fill after data went straight to its target, or far from the last
    // fill: enough for the header that comes next.
    static constexpr std::size_t SmallFillSize = 4096;
    // A chain that has jumped this often is read through a page cache of
    // this size.
    static constexpr int FarFillsBeforeCache = 64;
    static constexpr std::size_t PageCacheSize = 64 << 20;

    // Makes the buffer hold the bytes at the position, if the file has any
    // there; returns how many of them it holds from the position on.
    std::size_t Fill();
    // Bytes the buffer holds from the position on.
    std::size_t Buffered() const;
    // The buffer, had at the first fill and no larger than the file then is,
    // so that a batch of small containers does not pay for a large one each.
    unsigned char* Buffer();

    std::optional<TWorkingMemory> FBuffer;
    std::unique_ptr<TFileHandle> FFile;
    std::unique_ptr<TPageCache> FPages;
    int FFarFills = 0;
    const unsigned char* FHeld = nullptr; // the buffered bytes: in the buffer, or a page of the cache
    std::int64_t FBufferStart = 0;        // file offset of the first buffered byte
    std::size_t FBufferLength = 0;        // how many bytes are buffered
    std::int64_t FPos = 0;
    std::size_t FFillSize = BufferSize;
};

} // namespace Zandorvik
