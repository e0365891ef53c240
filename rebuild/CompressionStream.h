// A writer that deflates what it is given into another stream as one zlib
// stream at the fastest level.
#pragma once

#include "Stream.h"
#include "WorkingMemory.h"

#include <zlib.h>

namespace Zandorvik {

class TCompressionStream : public TStream {
public:
    // The most either side of the stream may count: a reader of the .tbl's
    // signed 32-bit lengths accepts no more. Passing it fails as a buffer
    // that cannot grow does.
    static constexpr std::int64_t MaxLength = 2147483647;

    // Starts the zlib stream (level 1, window 15, memory level 8, default
    // strategy). EOutOfMemory when zlib or the output buffer cannot get
    // their working memory.
    explicit TCompressionStream(TStream& Destination);
    // Releases the engine. A writer that was not closed leaves its stream
    // unfinished: that happens only on a failure, which discards it.
    ~TCompressionStream() override;

    // Nothing can be read back from a writer.
    std::size_t Read(void* Buffer, std::size_t Count) override;
    // Deflates Count bytes; ECompressionError, or the destination's failure.
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    // A writer does not move: the position is the count of bytes taken in.
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return FBytesIn; }

    // Finishes the zlib stream into the destination.
    void Close();

    // Bytes written to the destination so far.
    std::int64_t BytesOut() const { return FBytesOut; }

private:
    void Deflate(int Flush);
    void Drain();

    TStream& FTarget;
    TWorkingMemory FOutput;
    z_stream FEngine{};
    std::int64_t FBytesIn = 0;
    std::int64_t FBytesOut = 0;
};

// Compresses the whole of Source, from its position, into Destination, which
// then holds the complete zlib stream after what it held before.
void CompressStream(TStream& Source, TStream& Destination);

} // namespace Zandorvik
