// The trees of a block, and the block's choice and bits, against zlib's:
// a block of literals alone is what zlib's Z_HUFFMAN_ONLY strategy writes,
// its trees made from the literals' frequencies, so that every frequency
// table can be set against zlib's build_tree, gen_bitlen (its fix-up of
// lengths past 15 bits, and past 7 for the tree of the code lengths),
// gen_codes, scan_tree and send_tree, and the stored, static or dynamic
// choice of _tr_flush_block.
#include "Bytes.h"
#include "DeflateBits.h"
#include "DeflateBlock.h"
#include "DeflateStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

// The block as the encoder writes it, as the last one of a stream.
TBytes OneBlock(const TBytes& Literals)
{
    const std::vector<TSymbolUnit> Units(Literals.begin(), Literals.end());
    TBytes Bits(2 * Units.size() + 1024);
    TBitWriter Out(Bits.data());
    TBlockEncoder Encoder;
    const TBlockEncoder::TMeasure Measure = Encoder.Measure(Units.data(), Units.size());
    Encoder.Write(Units.data(), Measure, Literals.data(), true, Out);
    Out.Flush();
    Bits.resize(static_cast<std::size_t>((Out.BitCount() + 7) / 8));
    return Bits;
}

// zlib's block for the same literals: its stream without the header and
// the Adler-32.
TBytes ZlibBlock(const TBytes& Literals)
{
    const TBytes Stream = ZlibDeflate(Literals.data(), Literals.size(), Z_HUFFMAN_ONLY);
    return TBytes(Stream.begin() + 2, Stream.end() - 4);
}

// Count of each byte, in turns, so that equal bytes stand apart.
TBytes WithFrequencies(const std::vector<unsigned>& Frequencies)
{
    TBytes Bytes;
    std::vector<unsigned> Left = Frequencies;
    for (bool More = true; More;) {
        More = false;
        for (std::size_t Byte = 0; Byte < Left.size(); ++Byte)
            if (Left[Byte] > 0) {
                Bytes.push_back(static_cast<unsigned char>(Byte));
                More = --Left[Byte] > 0 || More;
            }
    }
    return Bytes;
}

TBytes Resized(TBytes Bytes, std::size_t Count)
{
    Bytes.resize(Count);
    return Bytes;
}

// Frequencies F(1), F(2), ... of the Fibonacci numbers on the bytes First,
// First + Step, ...: the deepest tree there is for their sum.
std::vector<unsigned> Fibonacci(unsigned Count, unsigned First, unsigned Step)
{
    std::vector<unsigned> Frequencies(256);
    unsigned A = 1;
    unsigned B = 1;
    for (unsigned I = 0; I < Count; ++I) {
        Frequencies[(First + I * Step) % 256] = A;
        const unsigned Next = A + B;
        A = B;
        B = Next;
    }
    return Frequencies;
}

template <class T>
void Shuffle(std::vector<T>& Items, std::mt19937& Generator)
{
    for (std::size_t I = Items.size(); I > 1; --I)
        std::swap(Items[I - 1], Items[Generator() % I]);
}

// Up to 16,382 literals (one block) of 2 to 256 bytes, whose frequencies
// grow by a ratio (all of them, at random below it, or half of them), in
// random order. About one seed in twenty needs the fix-up of lengths past
// 15 bits, one in four hundred that of the code lengths' tree past 7.
TBytes RandomLiterals(unsigned Seed)
{
    std::mt19937 Generator(Seed);
    const unsigned Count = 2 + Generator() % 255;
    const unsigned Kind = Generator() % 3;
    const double Ratio = 1.05 + (Generator() % 100) / 100.0;
    std::vector<unsigned> Bytes(256);
    for (unsigned I = 0; I < 256; ++I)
        Bytes[I] = I;
    Shuffle(Bytes, Generator);
    std::vector<unsigned char> Literals;
    double Grow = 1;
    for (unsigned I = 0; I < Count && Literals.size() < 16382; ++I) {
        unsigned Frequency = Kind == 0       ? static_cast<unsigned>(Grow)
                             : Kind == 1     ? 1 + Generator() % (static_cast<unsigned>(Grow) + 1)
                             : I < Count / 2 ? 1
                                             : static_cast<unsigned>(Grow);
        Grow = std::min(Grow * Ratio, 5000.0);
        Frequency = std::min<unsigned>(Frequency, static_cast<unsigned>(16382 - Literals.size()));
        Literals.insert(Literals.end(), Frequency, static_cast<unsigned char>(Bytes[I]));
    }
    Shuffle(Literals, Generator);
    return Literals;
}

struct TTable {
    const char* Name;
    std::function<TBytes()> Literals;
};

const TTable Tables[] = {
    {"OneLiteral", [] { return TBytes{'a'}; }},
    {"OneByteAgainAndAgain", [] { return TBytes(5000, 'a'); }},
    {"TwoBytes",
     [] {
         return WithFrequencies({0, 3, 0, 0, 9});
     }},
    {"EveryByteAlike", [] { return WithFrequencies(std::vector<unsigned>(256, 60)); }},
    {"EveryByteOnce", [] { return WithFrequencies(std::vector<unsigned>(256, 1)); }},
    {"PowersOfTwo",
     [] {
         return WithFrequencies({1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096});
     }},
    {"FibonacciFifteenDeep", [] { return WithFrequencies(Fibonacci(16, 0, 1)); }},
    {"FibonacciSixteenDeep", [] { return WithFrequencies(Fibonacci(17, 0, 1)); }},
    {"FibonacciSeventeenDeepApart", [] { return WithFrequencies(Fibonacci(18, 3, 13)); }},
    {"FibonacciAtTheTop", [] { return WithFrequencies(Fibonacci(18, 238, 1)); }},
    // 64 of every byte but the last two short: a block but one symbol.
    {"AlmostAFullBlockOfEveryByte", [] { return Resized(WithFrequencies(std::vector<unsigned>(256, 64)), 16382); }},
};

class DeflateTreesTables : public ::testing::TestWithParam<TTable> {};

TEST_P(DeflateTreesTables, GiveZlibsBlock)
{
    const TBytes Literals = GetParam().Literals();
    EXPECT_TRUE(OneBlock(Literals) == ZlibBlock(Literals));
}

INSTANTIATE_TEST_SUITE_P(Frequencies, DeflateTreesTables, ::testing::ValuesIn(Tables),
                         [](const ::testing::TestParamInfo<TTable>& Info) { return std::string(Info.param.Name); });

TEST(DeflateTrees, RandomFrequencyTablesGiveZlibsBlocks)
{
    std::vector<unsigned> Seeds;
    for (unsigned Seed = 0; Seed < 600; ++Seed)
        Seeds.push_back(Seed);
    // Seeds whose trees of the code lengths are deeper than 7 bits.
    for (const unsigned Deep : {549u, 2023u, 2347u, 2361u, 2463u, 2510u})
        Seeds.push_back(Deep);
    for (const unsigned Seed : Seeds) {
        const TBytes Literals = RandomLiterals(Seed);
        EXPECT_TRUE(OneBlock(Literals) == ZlibBlock(Literals)) << "seed " << Seed;
    }
}

} // namespace
