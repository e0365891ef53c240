#include "CompressionStream.h"

#include "Failures.h"

#include <algorithm>
#include <climits>

namespace Zandorvik {

namespace {

// How much deflate writes before its output goes on to the destination:
// large enough that writes are few, small enough to stay in the cache.
constexpr std::size_t OutputSize = 256 * 1024;

void Check(int Result)
{
    if (Result == Z_MEM_ERROR)
        throw EOutOfMemory();
    if (Result < 0 && Result != Z_BUF_ERROR)
        throw ECompressionError();
}

} // namespace

TCompressionStream::TCompressionStream(TStream& Destination)
    : FTarget(Destination), FOutput(OutputSize)
{
    Check(deflateInit(&FEngine, 1));
    FEngine.next_out = FOutput.Data();
    FEngine.avail_out = static_cast<uInt>(FOutput.Size());
}

TCompressionStream::~TCompressionStream()
{
    deflateEnd(&FEngine);
}

std::size_t TCompressionStream::Read(void*, std::size_t)
{
    return 0;
}

std::size_t TCompressionStream::Write(const void* Buffer, std::size_t Count)
{
    if (static_cast<std::uint64_t>(Count) > static_cast<std::uint64_t>(MaxLength - FBytesIn))
        throw EOutOfMemory(MemoryStreamExpandMessage);
    const auto* Bytes = static_cast<const unsigned char*>(Buffer);
    std::size_t Left = Count;
    while (Left > 0) {
        // zlib counts its input in 32 bits.
        const uInt Part = static_cast<uInt>(std::min<std::size_t>(Left, UINT_MAX));
        FEngine.next_in = const_cast<Bytef*>(Bytes);
        FEngine.avail_in = Part;
        Deflate(Z_NO_FLUSH);
        Bytes += Part;
        Left -= Part;
    }
    FBytesIn += static_cast<std::int64_t>(Count);
    return Count;
}

std::int64_t TCompressionStream::Seek(std::int64_t, TSeekOrigin)
{
    return FBytesIn;
}

void TCompressionStream::Close()
{
    FEngine.next_in = nullptr;
    FEngine.avail_in = 0;
    Deflate(Z_FINISH);
    Drain();
}

// Runs deflate until it has taken all its input (or, when finishing, ended
// the stream), passing every full output buffer on to the destination.
void TCompressionStream::Deflate(int Flush)
{
    for (;;) {
        const int Result = deflate(&FEngine, Flush);
        Check(Result);
        if (FEngine.avail_out == 0) {
            Drain();
            continue;
        }
        if (Flush != Z_FINISH)
            return;
        if (Result == Z_STREAM_END)
            return;
        // Finishing always makes progress while there is room for it; a
        // stall would otherwise loop for ever.
        if (Result == Z_BUF_ERROR)
            throw ECompressionError();
    }
}

void TCompressionStream::Drain()
{
    const std::size_t Ready = FOutput.Size() - FEngine.avail_out;
    if (static_cast<std::int64_t>(Ready) > MaxLength - FBytesOut)
        throw EOutOfMemory(MemoryStreamExpandMessage);
    FTarget.WriteBuffer(FOutput.Data(), Ready);
    FBytesOut += static_cast<std::int64_t>(Ready);
    FEngine.next_out = FOutput.Data();
    FEngine.avail_out = static_cast<uInt>(FOutput.Size());
}

void CompressStream(TStream& Source, TStream& Destination)
{
    TCompressionStream Writer(Destination);
    const std::int64_t Left = Source.Size() - Source.Position();
    Writer.CopyFrom(Source, std::max<std::int64_t>(Left, 0));
    Writer.Close();
}

} // namespace Zandorvik
