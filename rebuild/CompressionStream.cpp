#include "CompressionStream.h"

#include "Failures.h"

#include <algorithm>
#include <climits>

namespace Zandorvik {

namespace {

constexpr std::size_t OutputChunkSize = 256 * 1024;

void Check(int Result)
{
    if (Result == Z_MEM_ERROR)
        throw EOutOfMemory();
    if (Result < 0 && Result != Z_BUF_ERROR)
        throw ECompressionError();
}

} // namespace

TCompressionStream::TCompressionStream(TStream& Destination)
    : Target(Destination), Output(OutputChunkSize)
{
    Check(deflateInit(&Engine, 1));
}

TCompressionStream::~TCompressionStream()
{
    deflateEnd(&Engine);
}

std::size_t TCompressionStream::Read(void*, std::size_t)
{
    return 0;
}

std::size_t TCompressionStream::Write(const void* Buffer, std::size_t Count)
{
    const auto* Bytes = static_cast<const unsigned char*>(Buffer);
    std::size_t Left = Count;
    while (Left > 0) {
        // zlib counts its input in 32 bits.
        const uInt Part = static_cast<uInt>(std::min<std::size_t>(Left, UINT_MAX));
        Engine.next_in = const_cast<Bytef*>(Bytes);
        Engine.avail_in = Part;
        Deflate(Z_NO_FLUSH);
        Bytes += Part;
        Left -= Part;
    }
    BytesIn += static_cast<std::int64_t>(Count);
    return Count;
}

std::int64_t TCompressionStream::Seek(std::int64_t, TSeekOrigin)
{
    return BytesIn;
}

void TCompressionStream::Close()
{
    Engine.next_in = nullptr;
    Engine.avail_in = 0;
    Deflate(Z_FINISH);
}

// Runs deflate until it has taken all its input (or, when finishing, ended
// the stream), handing every full or final output chunk to the destination.
void TCompressionStream::Deflate(int Flush)
{
    int Result;
    do {
        Engine.next_out = Output.Data();
        Engine.avail_out = static_cast<uInt>(Output.Size());
        Result = deflate(&Engine, Flush);
        Check(Result);
        // Finishing always makes progress while there is room for it; a
        // stall would otherwise loop for ever.
        if (Flush == Z_FINISH && Result == Z_BUF_ERROR)
            throw ECompressionError();
        Target.WriteBuffer(Output.Data(), Output.Size() - Engine.avail_out);
    } while (Engine.avail_out == 0 || (Flush == Z_FINISH && Result != Z_STREAM_END));
}

void CompressStream(TStream& Source, TStream& Destination)
{
    TCompressionStream Writer(Destination);
    Writer.CopyFrom(Source, Source.Size() - Source.Position());
    Writer.Close();
}

} // namespace Zandorvik
