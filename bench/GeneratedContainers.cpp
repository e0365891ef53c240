/*
 * Writes containers for the benchmark: TContainerWriter builds realistic, small and tiny ones
 * entry by entry, each header from HeaderFields and each data block from a TDataMaker sharing one
 * TRandom, so a seed fixes the whole file. The remaining functions assemble edge-case files byte
 * by byte with the test helpers: counts of int32's maximum over far fewer entries, chains of
 * entries out of order, and a table whose deflate stream expands to 1024 MiB of zeros.
 */
#include "GeneratedContainers.h"

#include "Containers.h"
#include "Files.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace ZandorvikBench {

namespace {

constexpr std::int64_t KiB = 1024;
// int32's maximum, written as the entry count of files that hold far fewer entries.
constexpr std::int32_t EndlessCount = std::numeric_limits<std::int32_t>::max();

// Small integers as a sprite or tile header holds them.
std::vector<std::int32_t> HeaderFields(TRandom& Random, std::int64_t Index, TContent Content)
{
    // Twelve fields: the index mod 4096, the content kind, two multiples of 8 from 8 to 512, two
    // values from -512 to 511, three small ranges, then the constants 0, 0 and 1.
    return {
        static_cast<std::int32_t>(Index % 4096),
        static_cast<std::int32_t>(Content),
        static_cast<std::int32_t>(8 * (1 + Random.Below(64))),
        static_cast<std::int32_t>(8 * (1 + Random.Below(64))),
        static_cast<std::int32_t>(Random.Below(1024)) - 512,
        static_cast<std::int32_t>(Random.Below(1024)) - 512,
        static_cast<std::int32_t>(Random.Below(16)),
        static_cast<std::int32_t>(1 + Random.Below(8)),
        static_cast<std::int32_t>(Random.Below(4)),
        0,
        0,
        1,
    };
}

} // namespace

TChainedContainer GenerateRealistic(const std::string& Path, std::int64_t FileSize, std::uint64_t Seed)
{
    static const unsigned Weights[4] = {35, 30, 20, 15};
    TContainerWriter Writer(Path, Zandorvik::ImdKind);
    TRandom Random(Seed);
    for (;;) {
        // Room is what is left for one entry's data after its header and 4 more bytes; below 1 KiB
        // the loop stops, so entries run from 1 KiB to 256 KiB, the last cut to fit.
        const std::int64_t Room = FileSize - 4 - Writer.Size() - Zandorvik::ImdKind.HeaderLength;
        if (Room < 1 * KiB)
            break;
        const TContent Content = PickContent(Random, Weights);
        const std::int64_t Length = std::min(Room, Random.LogUniform(1 * KiB, 256 * KiB));
        Writer.PutHeader(HeaderFields(Random, Writer.Entries(), Content), static_cast<std::int32_t>(Length));
        TDataMaker Maker(Content, Random);
        Writer.PutData(Maker, Length);
    }
    return Writer.Finish(FileSize);
}

TChainedContainer GenerateSmall(const std::string& Path, std::uint64_t Seed)
{
    static const unsigned Weights[4] = {35, 30, 20, 15};
    TRandom Random(Seed);
    // An even seed gives an IMD container, an odd one an FMB.
    TContainerWriter Writer(Path, Seed % 2 == 0 ? Zandorvik::ImdKind : Zandorvik::FmbKind);
    const std::uint32_t Entries = 1 + Random.Below(5);
    for (std::uint32_t Index = 0; Index < Entries; ++Index) {
        const TContent Content = PickContent(Random, Weights);
        // Below(7681) gives 0 to 7680, so lengths run from 512 to 8192 inclusive.
        const std::int32_t Length = static_cast<std::int32_t>(512 + Random.Below(8 * 1024 - 512 + 1));
        Writer.PutHeader(HeaderFields(Random, Index, Content), Length);
        TDataMaker Maker(Content, Random);
        Writer.PutData(Maker, Length);
    }
    return Writer.Finish(0);
}

TChainedContainer GenerateTiny(const std::string& Path, std::int64_t Count)
{
    // The zero weight leaves out Sprite; lengths run from 0 to 64 bytes, and the fixed seed makes
    // the file the same each time.
    static const unsigned Weights[4] = {40, 0, 30, 30};
    TContainerWriter Writer(Path, Zandorvik::ImdKind);
    TRandom Random(0x54494E59);
    for (std::int64_t Index = 0; Index < Count; ++Index) {
        const TContent Content = PickContent(Random, Weights);
        const std::int32_t Length = static_cast<std::int32_t>(Random.Below(65));
        Writer.PutHeader(HeaderFields(Random, Index, Content), Length);
        TDataMaker Maker(Content, Random);
        Writer.PutData(Maker, Length);
    }
    return Writer.Finish(0);
}

void GenerateEndlessEmptyEntry(const std::string& Path)
{
    const int H = Zandorvik::ImdKind.HeaderLength;
    // The count says int32's maximum while the body holds a single header.
    ZandorvikTest::WriteFile(Path, ZandorvikTest::Container("IMD ", ZandorvikTest::Header(H, 0, 0, 1), EndlessCount));
}

void GenerateEndlessEntry(const std::string& Path, std::int32_t DataLength)
{
    const int H = Zandorvik::ImdKind.HeaderLength;
    TRandom Random(0x484F5354);
    ZandorvikTest::TBytes Data(static_cast<std::size_t>(DataLength));
    TDataMaker(TContent::Random, Random).Fill(Data.data(), Data.size());
    ZandorvikTest::WriteFile(
        Path, ZandorvikTest::Container("IMD ", ZandorvikTest::EntryWithRecordLength(H, 0, Data, 1), EndlessCount));
}

void GenerateChain(const std::string& Path, std::int32_t Count, bool Shuffled)
{
    const int H = Zandorvik::FmbKind.HeaderLength;
    const std::int32_t EntryLength = H + 16;
    // Where each entry of the chain lies, as a slot of the file: the first
    // always at offset 4.
    std::vector<std::int32_t> Slots(static_cast<std::size_t>(Count));
    for (std::int32_t Index = 0; Index < Count; ++Index)
        Slots[static_cast<std::size_t>(Index)] = Index;
    TRandom Random(0x53485546);
    if (Shuffled)
        for (std::size_t Index = Slots.size() - 1; Index > 1; --Index)
            std::swap(Slots[Index], Slots[1 + Random.Below(static_cast<std::uint32_t>(Index))]);
    ZandorvikTest::TBytes Body(static_cast<std::size_t>(Count) * static_cast<std::size_t>(EntryLength));
    for (std::int32_t Index = 0; Index < Count; ++Index) {
        const std::int32_t Slot = Slots[static_cast<std::size_t>(Index)];
        const std::int32_t Next = Index + 1 < Count ? Slots[static_cast<std::size_t>(Index) + 1] : Slot + 1;
        ZandorvikTest::TBytes Entry =
            ZandorvikTest::Header(H, (Next - Slot) * EntryLength, 16, static_cast<unsigned char>(Index));
        for (int At = 0; At < 16; ++At)
            Entry.push_back(static_cast<unsigned char>(Index * 7 + At * 13));
        std::copy(Entry.begin(), Entry.end(), Body.begin() + static_cast<std::ptrdiff_t>(Slot) * EntryLength);
    }
    ZandorvikTest::WriteFile(Path, ZandorvikTest::Container("FMB ", Body, Count));
}

void GenerateReadingToTheEnd(const std::string& Path, std::int32_t Count)
{
    const int H = Zandorvik::FmbKind.HeaderLength;
    const std::int32_t Size = 1 << 20;
    ZandorvikTest::TBytes Body;
    for (std::int32_t Index = 0; Index < Count; ++Index) {
        const ZandorvikTest::TBytes One =
            ZandorvikTest::Header(H, H, Size - (4 + Index * H) - H, static_cast<unsigned char>(Index));
        Body.insert(Body.end(), One.begin(), One.end());
    }
    // A final header carries int32's maximum in that place.
    const ZandorvikTest::TBytes Last = ZandorvikTest::Header(H, H, EndlessCount, 1);
    Body.insert(Body.end(), Last.begin(), Last.end());
    // Pads the body with 0x5A up to 8 bytes short of a mebibyte; Container is passed Count + 1 so
    // that the final header is counted.
    Body.resize(static_cast<std::size_t>(Size - 8), 0x5A);
    ZandorvikTest::WriteFile(Path, ZandorvikTest::Container("FMB ", Body, Count + 1));
}

void GenerateInflatingTable(const std::string& Path)
{
    // One compressed mebibyte of zeros repeated, each piece standing alone
    // after a flush that resets the window.
    const std::vector<unsigned char> Zeros(1 << 20, 0);
    z_stream Engine{};
    // Level 9 over zeros; each call's output has to fit the 64 KiB buffer, which is then trimmed
    // to what deflate wrote.
    deflateInit(&Engine, 9);
    const auto Deflate = [&](int Flush, std::size_t Length) {
        std::vector<unsigned char> Out(1 << 16);
        Engine.next_in = const_cast<Bytef*>(Zeros.data());
        Engine.avail_in = static_cast<uInt>(Length);
        Engine.next_out = Out.data();
        Engine.avail_out = static_cast<uInt>(Out.size());
        deflate(&Engine, Flush);
        Out.resize(Out.size() - Engine.avail_out);
        return Out;
    };
    // The first call also carries the zlib header, so it opens Stream, while Piece, a later
    // flushed mebibyte, can stand anywhere after it: 1 + 1023 copies make 1024 MiB of zeros.
    std::vector<unsigned char> Stream = Deflate(Z_FULL_FLUSH, Zeros.size());
    const std::vector<unsigned char> Piece = Deflate(Z_FULL_FLUSH, Zeros.size());
    // Z_FINISH with no input emits only the closing block and the trailer.
    const std::vector<unsigned char> End = Deflate(Z_FINISH, 0);
    deflateEnd(&Engine);
    for (int Copy = 1; Copy < 1024; ++Copy)
        Stream.insert(Stream.end(), Piece.begin(), Piece.end());
    Stream.insert(Stream.end(), End.begin(), End.end());
    // The table is the stream's length and 12345, each as a little-endian int32, followed by the
    // stream.
    ZandorvikTest::TBytes Table = ZandorvikTest::Concat(
        {ZandorvikTest::Int32LE(static_cast<std::int32_t>(Stream.size())), ZandorvikTest::Int32LE(12345)});
    Table.insert(Table.end(), Stream.begin(), Stream.end());
    ZandorvikTest::WriteFile(Path, Table);
}

} // namespace ZandorvikBench
