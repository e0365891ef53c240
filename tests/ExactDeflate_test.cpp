// The exact parallel deflate against zlib's own deflate of the same bytes:
// every shape of input, at every cut and thread count the engine takes,
// gives zlib's stream byte for byte.
#include "Bytes.h"
#include "DeflateStreams.h"
#include "ExactDeflate.h"
#include "Expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

class TCollector : public TDeflateSink {
public:
    void Emit(const unsigned char* Data, std::size_t Length) override
    {
        Stream.insert(Stream.end(), Data, Data + Length);
    }
    TBytes Stream;
};

TBytes Random(std::size_t Count, unsigned Seed = 1)
{
    std::mt19937 Generator(Seed);
    TBytes Bytes(Count);
    for (unsigned char& Byte : Bytes)
        Byte = static_cast<unsigned char>(Generator());
    return Bytes;
}

TBytes Words(std::size_t Count)
{
    static const char* const Vocabulary[] = {"the ",   "guard ", "gate ",   "north ", "must ",
                                             "find ",  "key ",   "tower ",  "and ",   "speak ",
                                             "elder ", "night ", "falls\n", "gold ",  "sword "};
    std::mt19937 Generator(5);
    TBytes Bytes;
    while (Bytes.size() < Count) {
        const char* Word = Vocabulary[Generator() % 15];
        Bytes.insert(Bytes.end(), Word, Word + std::strlen(Word));
    }
    Bytes.resize(Count);
    return Bytes;
}

// Runs of one byte, of 1 to 300 bytes each.
TBytes Runs(std::size_t Count)
{
    std::mt19937 Generator(9);
    TBytes Bytes;
    while (Bytes.size() < Count)
        Bytes.insert(Bytes.end(), 1 + Generator() % 300, static_cast<unsigned char>(Generator() % 4));
    Bytes.resize(Count);
    return Bytes;
}

// Period random bytes, again and again: the same string at every distance
// that is a multiple of Period, nothing else.
TBytes Periodic(std::size_t Count, std::size_t Period)
{
    const TBytes Tile = Random(Period, 11);
    TBytes Bytes(Count);
    for (std::size_t I = 0; I < Count; ++I)
        Bytes[I] = Tile[I % Period];
    return Bytes;
}

// Pieces of text, runs, random bytes and copies of earlier pieces near and
// far, from 1 KiB to 64 KiB each, as a game's table mixes them.
TBytes Mixed(std::size_t Count)
{
    std::mt19937 Generator(3);
    const TBytes Text = Words(64 * KiB);
    TBytes Bytes;
    while (Bytes.size() < Count) {
        const std::size_t Length = 1 * KiB + Generator() % (63 * KiB);
        switch (Generator() % 4) {
        case 0:
            Bytes.insert(Bytes.end(), Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(Length));
            break;
        case 1: {
            const TBytes Part = Runs(Length);
            Bytes.insert(Bytes.end(), Part.begin(), Part.end());
            break;
        }
        case 2: {
            const TBytes Part = Random(Length, Generator());
            Bytes.insert(Bytes.end(), Part.begin(), Part.end());
            break;
        }
        default: {
            const std::size_t Back = 1 + Generator() % std::min<std::size_t>(Bytes.size() + 1, 40 * KiB);
            for (std::size_t I = 0; I < Length; ++I)
                Bytes.push_back(Bytes.size() >= Back ? Bytes[Bytes.size() - Back] : 'x');
        }
        }
    }
    Bytes.resize(Count);
    return Bytes;
}

// Random bytes, then their first Length bytes again Distance after them.
TBytes RepeatAt(std::size_t Distance, std::size_t Length, std::size_t Tail)
{
    TBytes Bytes = Random(Distance + Length + Tail, 21);
    for (std::size_t I = 0; I < Length; ++I)
        Bytes[Distance + I] = Bytes[I];
    return Bytes;
}

// Count bytes of four letters (0 to 3), but for Length others at At -
// Distance, copied to At, so that the string Distance back heads the hash
// chain of the copy's first: no string between shares their hash. (zlib's
// hash of three bytes is ((b0 << 10) ^ (b1 << 5) ^ b2) & 0x7FFF: its bit 4
// is b2's, which the letters lack and the others have; among the others,
// one that shares the first one's hash is changed.)
TBytes CopiedBack(std::size_t Count, std::size_t At, std::size_t Distance, std::size_t Length)
{
    TBytes Bytes = Random(Count, 23);
    const std::size_t From = At - Distance;
    for (std::size_t I = 0; I < Count; ++I)
        Bytes[I] = static_cast<unsigned char>(I >= From && I < From + Length ? Bytes[I] | 0x10 : Bytes[I] & 3);
    const auto Hash = [&](std::size_t P) { return ((Bytes[P] << 10) ^ (Bytes[P + 1] << 5) ^ Bytes[P + 2]) & 0x7FFF; };
    for (std::size_t P = From + 1; P + 2 < From + Length; ++P)
        while (Hash(P) == Hash(From))
            Bytes[P + 2] ^= 1;
    // Nor does a match from before the copy run into it.
    Bytes[At - 1] = static_cast<unsigned char>(Bytes[From - 1] ^ 1);
    std::copy(Bytes.begin() + static_cast<std::ptrdiff_t>(From),
              Bytes.begin() + static_cast<std::ptrdiff_t>(From + Length),
              Bytes.begin() + static_cast<std::ptrdiff_t>(At));
    return Bytes;
}

// Zeros: two literals, then a match of 258 after another, so that Symbols
// symbols take exactly this many bytes (the last match shorter).
TBytes ZerosOfSymbols(std::size_t Symbols, std::ptrdiff_t More)
{
    return TBytes(static_cast<std::size_t>(2 + 258 * static_cast<std::ptrdiff_t>(Symbols - 2) + More), 0);
}

struct TShape {
    const char* Name;
    std::function<TBytes()> Make;
};

const TShape Shapes[] = {
    {"Empty", [] { return TBytes(); }},
    {"OneByte", [] { return TBytes{7}; }},
    {"TwoBytes",
     [] {
         return TBytes{7, 7};
     }},
    {"ThreeBytes",
     [] {
         return TBytes{7, 7, 7};
     }},
    {"LongestMatch", [] { return TBytes(258, 'a'); }},
    {"LongestMatchAndOne", [] { return TBytes(259, 'a'); }},
    {"Runs", [] { return Runs(1 * MiB); }},
    {"Zeros", [] { return TBytes(2 * MiB, 0); }},
    {"Random", [] { return Random(1 * MiB); }},
    {"Text", [] { return Words(1 * MiB); }},
    {"Window", [] { return Mixed(32768); }},
    {"TwoWindows", [] { return Mixed(65536); }},
    {"RepeatAtMaxDistanceLessOne", [] { return RepeatAt(32505, 300, 100000); }},
    {"RepeatAtMaxDistance", [] { return RepeatAt(32506, 300, 100000); }},
    {"RepeatAtMaxDistanceAndOne", [] { return RepeatAt(32507, 300, 100000); }},
    {"RepeatAtWindow", [] { return RepeatAt(32768, 300, 100000); }},
    // The end of the input where the window slides at the position itself,
    // and a little before the end, where it does not.
    {"SlideAtTheEnd", [] { return RepeatAt(32768, 100, 65274 - 32768 - 100); }},
    {"SlideBeforeTheEnd", [] { return RepeatAt(32768, 100, 65274 - 32768 - 100 + 300); }},
    // A string exactly MAX_DIST back from where the window slides (65,274):
    // where that is the first of the table's last 261 bytes, the slide comes
    // at that very position and the string there is not matched; a byte
    // further from the end, the slide comes a byte later and it is.
    {"SlideWhereTheLastBytesBegin", [] { return CopiedBack(65274 + 261, 65274, 32506, 261); }},
    {"SlideAByteLater", [] { return CopiedBack(65274 + 262, 65274, 32506, 262); }},
    {"BlockOfSymbols", [] { return ZerosOfSymbols(16383, 0); }},
    {"BlockOfSymbolsLessOne", [] { return ZerosOfSymbols(16383, -258); }},
    {"BlockOfSymbolsAndOne", [] { return ZerosOfSymbols(16383, 1); }},
    {"TwoBlocksOfSymbols", [] { return ZerosOfSymbols(2 * 16383, 0); }},
    {"BlockOfLiterals", [] { return Random(16383, 4); }},
    {"BlockOfLiteralsAndOne", [] { return Random(16384, 4); }},
    {"MixedAtChunks", [] { return Mixed(3 * MiB); }},
    {"MixedAtChunksLessOne", [] { return Mixed(3 * MiB - 1); }},
    {"MixedAtChunksAndOne", [] { return Mixed(3 * MiB + 1); }},
    {"MixedAtChunksAndLookahead", [] { return Mixed(3 * MiB + 262); }},
    {"Period20KiB", [] { return Periodic(3 * MiB, 20 * KiB); }},
    {"Period32000", [] { return Periodic(2 * MiB, 32000); }},
};

// Cuts of every kind: the product's, chunks shorter than their warm-up or
// their overlap, no warm-up, no overlap and no reach (every guess fails),
// and one thread.
const TExactDeflateSettings Settings[] = {
    {2, 1 << 20, 96 << 10, 16 << 10, 256 << 10},  {8, 64 << 10, 96 << 10, 16 << 10, 256 << 10},
    {1, 64 << 10, 96 << 10, 16 << 10, 256 << 10}, {3, 4 << 10, 0, 0, 0},
    {4, 16 << 10, 33 << 10, 1 << 10, 32 << 10},   {5, 64 << 10, 40 << 10, 0, 64 << 10},
    {8, 4 << 10, 96 << 10, 16 << 10, 8 << 10},
};

std::string SettingsName(const TExactDeflateSettings& Cut)
{
    return "Threads" + std::to_string(Cut.Threads) + "Chunk" + std::to_string(Cut.ChunkSize >> 10) + "KiBWarmUp" +
           std::to_string(Cut.WarmUp >> 10) + "KiBOverlap" + std::to_string(Cut.Overlap >> 10) + "KiBReach" +
           std::to_string(Cut.Reach >> 10) + "KiB";
}

// Each shape's bytes and zlib's stream of them, made once.
const std::pair<TBytes, TBytes>& Expected(const TShape& Shape)
{
    static std::map<std::string, std::pair<TBytes, TBytes>> Made;
    auto Found = Made.find(Shape.Name);
    if (Found == Made.end()) {
        TBytes Data = Shape.Make();
        TBytes Stream = ZlibDeflate(Data);
        Found = Made.emplace(Shape.Name, std::make_pair(std::move(Data), std::move(Stream))).first;
    }
    return Found->second;
}

class ExactDeflateShapes : public ::testing::TestWithParam<TExactDeflateSettings> {};

TEST_P(ExactDeflateShapes, GiveZlibsBytes)
{
    TExactDeflate Engine(GetParam());
    for (const TShape& Shape : Shapes) {
        const std::pair<TBytes, TBytes>& Case = Expected(Shape);
        EXPECT_TRUE(ExactDeflate(Engine, Case.first) == Case.second) << Shape.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, ExactDeflateShapes, ::testing::ValuesIn(Settings),
                         [](const ::testing::TestParamInfo<TExactDeflateSettings>& Info) {
                             return SettingsName(Info.param);
                         });

// The last bytes of a table, where deflate_fast's rules change with what
// is left (which strings go in, how far a match and nice_match reach):
// tables of every length up to past MIN_LOOKAHEAD, of two to four letters,
// whose short matches end at every distance from the end.
TEST(ExactDeflate, TheLastBytesOfTablesOfEveryLength)
{
    TExactDeflate Engine({2, 64 << 10, 96 << 10, 16 << 10, 256 << 10});
    std::mt19937 Generator(17);
    for (unsigned Letters = 2; Letters <= 4; ++Letters)
        for (std::size_t Length = 1; Length <= 600; ++Length) {
            TBytes Data(Length);
            for (unsigned char& Byte : Data)
                Byte = static_cast<unsigned char>('a' + Generator() % Letters);
            EXPECT_TRUE(ExactDeflate(Engine, Data) == ZlibDeflate(Data)) << Letters << " letters, " << Length;
        }
}

TEST(ExactDeflate, GuessesMeetTheTrueParseOnDataThatDoesNotRepeat)
{
    // Random bytes repeat no string: each guess is the true parse once it
    // has seen MaxDistance bytes, well within its warm-up.
    TExactDeflate Engine({4, 64 << 10, 96 << 10, 16 << 10, 256 << 10});
    const TBytes Data = Random(4 * MiB, 8);
    EXPECT_TRUE(ExactDeflate(Engine, Data) == ZlibDeflate(Data));
    const TExactDeflateFigures Figures = Engine.Figures();
    EXPECT_EQ(Figures.Chunks, 64u);
    EXPECT_EQ(Figures.Guessed, 63u);
    EXPECT_EQ(Figures.FellBack, 0u);
    EXPECT_EQ(Figures.Paused, 0u);
}

TEST(ExactDeflate, DataThatRepeatsWithinTheWindowFallsBackThenPausesTheGuesses)
{
    // A guess of data that repeats every 20 KiB never meets the true parse:
    // its matches run in another phase for ever.
    TExactDeflate Engine({4, 64 << 10, 96 << 10, 16 << 10, 64 << 10});
    const TBytes Data = Periodic(16 * MiB, 20 * KiB);
    EXPECT_TRUE(ExactDeflate(Engine, Data) == ZlibDeflate(Data));
    const TExactDeflateFigures Figures = Engine.Figures();
    EXPECT_EQ(Figures.Chunks, 256u);
    EXPECT_GE(Figures.FellBack, 2u);
    EXPECT_GT(Figures.Paused, Figures.Chunks / 2);
    EXPECT_EQ(Figures.Guessed + Figures.Paused, Figures.Chunks - 1);
}

// What a sink that is full throws: the engine passes it on as it was.
class EFull : public std::runtime_error {
public:
    EFull() : std::runtime_error("Stream write error") {}
};

// Takes a stream until Limit bytes, then fails as a full disk does.
class TFailingSink : public TDeflateSink {
public:
    explicit TFailingSink(std::size_t Limit) : FLimit(Limit) {}
    void Emit(const unsigned char*, std::size_t Length) override
    {
        if (Length > FLimit - FTaken)
            throw EFull();
        FTaken += Length;
    }

private:
    std::size_t FLimit;
    std::size_t FTaken = 0;
};

TEST(ExactDeflate, ASinkThatFailsEndsItsStreamAndTheNextStreamIsWhole)
{
    TExactDeflate Engine({3, 64 << 10, 96 << 10, 16 << 10, 256 << 10});
    const TBytes Data = Mixed(3 * MiB);
    TFailingSink Full(100 * KiB);
    Engine.Begin(Full);
    EXPECT_THROW_MSG(
        {
            for (std::size_t At = 0; At + Engine.AreaSize() <= Data.size(); At += Engine.AreaSize()) {
                std::memcpy(Engine.Area(), Data.data() + At, Engine.AreaSize());
                Engine.Give(Engine.AreaSize(), false);
            }
            Engine.Give(0, true);
        },
        EFull, "Stream write error");
    // Every call after the failure fails alike, until the stream is let go.
    EXPECT_THROW_MSG(Engine.Give(0, true), EFull, "Stream write error");
    Engine.Abandon();
    EXPECT_TRUE(ExactDeflate(Engine, Data) == ZlibDeflate(Data));
}

TEST(ExactDeflate, AStreamLeftHalfwayCostsTheNextOneNothing)
{
    TExactDeflate Engine({4, 64 << 10, 96 << 10, 16 << 10, 256 << 10});
    const TBytes Data = Mixed(2 * MiB);
    TCollector Sink;
    Engine.Begin(Sink);
    for (int Area = 0; Area < 20; ++Area)
        Engine.Give(Engine.AreaSize(), false);
    Engine.Abandon();
    EXPECT_TRUE(ExactDeflate(Engine, Data) == ZlibDeflate(Data));
    // And one left by destroying the engine: its threads stop.
    TExactDeflate Left({2, 64 << 10, 96 << 10, 16 << 10, 256 << 10});
    Left.Begin(Sink);
    Left.Give(Left.AreaSize(), false);
}

} // namespace
