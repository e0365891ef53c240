// A writer that deflates what it is given into an in-memory buffer as one
// zlib stream at the fastest level.
#pragma once

#include "MemoryStream.h"

#include <zlib.h>

namespace Zandorvik {

class TCompressionStream : public TStream {
public:
    // Starts the zlib stream (level 1, window 15, memory level 8, default
    // strategy). EOutOfMemory when zlib cannot get its working memory.
    explicit TCompressionStream(TMemoryStream& Destination);
    // Releases the engine. A writer that was not closed leaves its stream
    // unfinished: that happens only on a failure, which discards it.
    ~TCompressionStream() override;

    // Nothing can be read back from a writer.
    std::size_t Read(void* Buffer, std::size_t Count) override;
    // Deflates Count bytes; ECompressionError, or the destination's failure.
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    // A writer does not move: the position is the count of bytes taken in.
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return BytesIn; }

    // Finishes the zlib stream into the destination.
    void Close();

private:
    void Deflate(int Flush);

    TMemoryStream& Target;
    z_stream Engine{};
    std::int64_t BytesIn = 0;
};

// Compresses the whole of Source, from its position, into the empty
// Destination, which then holds the complete zlib stream and nothing else.
// Both stay in memory: the engine reads the one and writes the other in place.
void CompressStream(TMemoryStream& Source, TMemoryStream& Destination);

} // namespace Zandorvik
