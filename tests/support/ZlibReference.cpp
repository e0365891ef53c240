/*
 * Compresses a whole buffer with zlib in one Z_FINISH call, into an output sized by deflateBound
 * so that one call has room to finish the stream.
 */
#include "ZlibReference.h"

#include "SupportError.h"

namespace ZandorvikTest {

TBytes ZlibDeflate(const unsigned char* Data, std::size_t Size, int Strategy)
{
    z_stream Engine{};
    if (deflateInit2(&Engine, 1, Z_DEFLATED, 15, 8, Strategy) != Z_OK)
        throw ESupportError("deflateInit2 failed");
    TBytes Stream(deflateBound(&Engine, static_cast<uLong>(Size)));
    Engine.next_in = const_cast<Bytef*>(Data);
    Engine.avail_in = static_cast<uInt>(Size);
    Engine.next_out = Stream.data();
    Engine.avail_out = static_cast<uInt>(Stream.size());
    const int Result = deflate(&Engine, Z_FINISH);
    // total_out is the stream's real length, trimmed from the bound before the engine is freed.
    Stream.resize(Engine.total_out);
    deflateEnd(&Engine);
    if (Result != Z_STREAM_END)
        throw ESupportError("deflate did not end the stream");
    return Stream;
}

} // namespace ZandorvikTest
