#include "CompressionStream.h"

#include "Failures.h"

#include <algorithm>
#include <climits>

namespace Zandorvik {

namespace {

// How much room deflate is given at a time in the destination.
constexpr std::size_t OutputChunkSize = 1 << 20;

void Check(int Result)
{
    if (Result == Z_MEM_ERROR)
        throw EOutOfMemory();
    if (Result < 0 && Result != Z_BUF_ERROR)
        throw ECompressionError();
}

} // namespace

TCompressionStream::TCompressionStream(TMemoryStream& Destination)
    : Target(Destination)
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
// the stream), writing straight into the destination's memory.
void TCompressionStream::Deflate(int Flush)
{
    int Result;
    do {
        const TMemoryStream::TRoom Room = Target.Reserve(OutputChunkSize);
        Engine.next_out = Room.Data;
        Engine.avail_out = static_cast<uInt>(Room.Size);
        Result = deflate(&Engine, Flush);
        Check(Result);
        // Finishing always makes progress while there is room for it; a
        // stall would otherwise loop for ever.
        if (Flush == Z_FINISH && Result == Z_BUF_ERROR)
            throw ECompressionError();
        Target.Commit(Room.Size - Engine.avail_out);
    } while (Engine.avail_out == 0 || (Flush == Z_FINISH && Result != Z_STREAM_END));
}

void CompressStream(TMemoryStream& Source, TMemoryStream& Destination)
{
    TCompressionStream Writer(Destination);
    const std::int64_t Start = Source.Position();
    Writer.WriteBuffer(Source.Memory() + Start, static_cast<std::size_t>(Source.Size() - Start));
    Source.Seek(0, TSeekOrigin::End);
    Writer.Close();
}

} // namespace Zandorvik
