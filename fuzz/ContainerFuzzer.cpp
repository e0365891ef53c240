// libFuzzer target: arbitrary bytes as a container, through recognition, the
// walk and compression as the rebuild command runs them, all in memory. The
// failures a malformed container is expected to end with are caught; anything
// else escapes and is a finding, and so is a table that disagrees with a
// plain walk over the bytes or a stream that does not inflate back to it.
#include "CompressionStream.h"
#include "ContainerKind.h"
#include "Failures.h"
#include "LittleEndian.h"
#include "MemoryStream.h"
#include "MemoryStream.h"
#include "PackEntries.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using namespace Zandorvik;

// Caps both buffers, so that a large count over a record length of 0 ends
// quickly with the out-of-memory failure instead of growing to 2 GiB. Far
// above any table an input of a few KiB describes without repeating entries;
// each step up costs the instrumented walk time on every such input.
constexpr std::int64_t BufferLimit = 1024 * 1024;

void Require(bool Holds)
{
    if (!Holds)
        std::abort();
}

// A buffer reached its cap: the only memory failure the walk and the
// compression can meet here.
bool IsBufferFull(const EFailure& Failure)
{
    return dynamic_cast<const EOutOfMemory*>(&Failure) && std::strcmp(Failure.what(), MemoryStreamExpandMessage) == 0;
}

bool IsReadError(const EFailure& Failure)
{
    return dynamic_cast<const EReadError*>(&Failure) != nullptr;
}

// The packed table walked straight over the bytes, or none when an entry does
// not lie inside them or the table would grow past Limit. A record length that
// leads before the start keeps the walk on its entry, as the core's seek does.
std::optional<std::vector<unsigned char>> PlainWalk(const unsigned char* Data, std::size_t Size, int HeaderLength,
                                                    std::int64_t Limit)
{
    const std::int64_t End = static_cast<std::int64_t>(Size);
    std::vector<unsigned char> Table(Data + Size - 4, Data + Size);
    const std::int32_t Count = ReadInt32LE(Data + Size - 4);
    std::int64_t Start = 4;
    for (std::int32_t Entry = 0; Entry < Count; ++Entry) {
        if (Start + HeaderLength > End)
            return std::nullopt;
        const std::int32_t RecordLength = ReadInt32LE(Data + Start);
        const std::int32_t DataLength = ReadInt32LE(Data + Start + HeaderLength - 4);
        if (DataLength < 0 || Start + HeaderLength + DataLength > End)
            return std::nullopt;
        if (static_cast<std::int64_t>(Table.size()) + HeaderLength + DataLength > Limit)
            return std::nullopt;
        Table.insert(Table.end(), Data + Start, Data + Start + HeaderLength + DataLength);
        if (Start + RecordLength >= 0)
            Start += RecordLength;
    }
    return Table;
}

class TInflater {
public:
    TInflater() { Require(inflateInit(&Engine) == Z_OK); }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
    ~TInflater() { inflateEnd(&Engine); }
    z_stream Engine{};
};

// True when Stream is one zlib stream at the fastest level, with nothing
// after it, that inflates to exactly the Table bytes.
bool InflatesTo(const unsigned char* Stream, std::int64_t StreamSize, const unsigned char* Table,
                std::int64_t TableSize)
{
    if (StreamSize < 2 || Stream[0] != 0x78 || Stream[1] != 0x01)
        return false;
    // One byte more than expected, so that a stream that inflates to too much shows it.
    std::vector<unsigned char> Inflated(static_cast<std::size_t>(TableSize) + 1);
    TInflater Inflater;
    Inflater.Engine.next_in = const_cast<Bytef*>(Stream);
    Inflater.Engine.avail_in = static_cast<uInt>(StreamSize);
    Inflater.Engine.next_out = Inflated.data();
    Inflater.Engine.avail_out = static_cast<uInt>(Inflated.size());
    return inflate(&Inflater.Engine, Z_FINISH) == Z_STREAM_END && Inflater.Engine.avail_in == 0 &&
           static_cast<std::int64_t>(Inflater.Engine.total_out) == TableSize &&
           std::memcmp(Inflated.data(), Table, static_cast<std::size_t>(TableSize)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TMemoryStream Container;
    Container.WriteBuffer(Data, Size);
    Container.Seek(0, TSeekOrigin::Beginning);

    // Recognition reads the magic through the stream, as the command does.
    unsigned char Magic[4] = {};
    const std::optional<TContainerKind> Kind = RecognizeKind(Magic, Container.Read(Magic, sizeof Magic));
    const bool Imd = Size >= 4 && std::memcmp(Data, "IMD ", 4) == 0;
    const bool Fmb = Size >= 4 && std::memcmp(Data, "FMB ", 4) == 0;
    Require(Kind.has_value() == (Imd || Fmb));
    if (!Kind)
        return 0;
    Require(Kind->HeaderLength == (Imd ? 56 : 28));

    TMemoryStream Packed(BufferLimit);
    bool Walked = false;
    try {
        PackEntries(Container, *Kind, Packed);
        Walked = true;
    } catch (const EFailure& Failure) {
        Require(IsReadError(Failure) || IsBufferFull(Failure));
    }
    const auto Expected = PlainWalk(Data, Size, Kind->HeaderLength, BufferLimit);
    Require(Walked == Expected.has_value());
    if (!Walked)
        return 0;

    const std::int64_t PackedSize = Packed.Size();
    Require(PackedSize >= 4 && std::memcmp(Packed.Memory(), Data + Size - 4, 4) == 0);
    Require(PackedSize == static_cast<std::int64_t>(Expected->size()) &&
            std::memcmp(Packed.Memory(), Expected->data(), Expected->size()) == 0);

    TMemoryStream Compressed(BufferLimit);
    Packed.Seek(0, TSeekOrigin::Beginning);
    try {
        CompressStream(Packed, Compressed);
    } catch (const EFailure& Failure) {
        // Only a table that deflates to more than the cap may fail here.
        Require(IsBufferFull(Failure));
        return 0;
    }
    Require(InflatesTo(Compressed.Memory(), Compressed.Size(), Packed.Memory(), PackedSize));
    return 0;
}
