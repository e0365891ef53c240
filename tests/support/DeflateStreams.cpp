/*
 * Produces the two deflate streams the tests compare. One is zlib's, made in one call at level 1,
 * window 15 and memory level 8. The other is the exact engine's, fed through the engine's own
 * input area and gathered by a sink.
 */
#include "DeflateStreams.h"

#include "SupportError.h"

#include <algorithm>
#include <cstring>

namespace ZandorvikTest {

TBytes ZlibDeflate(const unsigned char* Data, std::size_t Size, int Strategy)
{
    z_stream Engine{};
    if (deflateInit2(&Engine, 1, Z_DEFLATED, 15, 8, Strategy) != Z_OK)
        throw ESupportError("deflateInit2 failed");
    // deflateBound's upper bound lets one Z_FINISH call write the whole stream.
    TBytes Stream(deflateBound(&Engine, static_cast<uLong>(Size)));
    Engine.next_in = const_cast<Bytef*>(Data);
    Engine.avail_in = static_cast<uInt>(Size);
    Engine.next_out = Stream.data();
    Engine.avail_out = static_cast<uInt>(Stream.size());
    const int Result = deflate(&Engine, Z_FINISH);
    // total_out is read before deflateEnd releases the engine.
    Stream.resize(Engine.total_out);
    deflateEnd(&Engine);
    if (Result != Z_STREAM_END)
        throw ESupportError("deflate did not end the stream");
    return Stream;
}

namespace {

class TCollector : public Zandorvik::TDeflateSink {
public:
    void Emit(const unsigned char* Data, std::size_t Length) override
    {
        Stream.insert(Stream.end(), Data, Data + Length);
    }
    TBytes Stream;
};

} // namespace

TBytes ExactDeflate(Zandorvik::TExactDeflate& Engine, const unsigned char* Data, std::size_t Size)
{
    TCollector Sink;
    Engine.Begin(Sink);
    for (std::size_t At = 0;;) {
        // With an area of 64 KiB, 150 KiB goes in as 64, 64 and 22 (the last). Exactly 128 KiB
        // needs a final empty Give, and empty input gives one Give(0, true).
        const std::size_t Part = std::min(Engine.AreaSize(), Size - At);
        if (Part > 0)
            std::memcpy(Engine.Area(), Data + At, Part);
        At += Part;
        // The last area is short, or empty when the input fills the one before.
        const bool Last = Part < Engine.AreaSize();
        Engine.Give(Part, Last);
        if (Last)
            return Sink.Stream;
    }
}

} // namespace ZandorvikTest
