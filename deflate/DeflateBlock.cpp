/*
 * Encodes one block of parsed symbol units in two passes. Measure clears the trees, counts
 * literal/length and distance frequencies, and sums the input bytes covered. Write then builds the
 * trees, picks stored, static or dynamic coding by size, and emits the bits. Write uses the
 * frequencies the last Measure left in FTrees, so each block needs Measure before Write.
 */
#include "DeflateBlock.h"

namespace Zandorvik {

namespace {

// Block types (STORED_BLOCK, STATIC_TREES, DYN_TREES), before the last flag.
constexpr std::uint32_t StoredBlock = 0;
// The type sits above the last-block flag, which is sent as the first bit.
constexpr std::uint32_t StaticTrees = 1 << 1;
constexpr std::uint32_t DynamicTrees = 2 << 1;

} // namespace

TBlockEncoder::TMeasure TBlockEncoder::Measure(const TSymbolUnit* Units, std::size_t Symbols)
{
    const TDeflateTables& Tables = DeflateTables();
    FTrees.Clear();
    std::uint16_t* const LiteralFreq = FTrees.Literal.Freq;
    std::uint16_t* const DistanceFreq = FTrees.Distance.Freq;
    TMeasure Measure;
    std::size_t At = 0;
    std::uint32_t Bytes = 0;
    std::uint32_t Last = 0;
    // The loop counts symbols, not units: a match takes two units, so literal, match, literal
    // gives Units 4 and Bytes 2 plus the match length.
    for (std::size_t Symbol = 0; Symbol < Symbols; ++Symbol) {
        const TSymbolUnit Unit = Units[At];
        // Last is the byte offset before the symbol just read, so after the loop it is where the
        // final symbol starts.
        Last = Bytes;
        if (!IsMatch(Unit)) {
            ++LiteralFreq[Unit];
            ++Bytes;
            ++At;
            continue;
        }
        const unsigned Length = Unit & 0xFF;
        // Length codes follow the 256 literals and end-of-block, at 257 plus the code for the
        // length minus 3.
        ++LiteralFreq[Tables.LengthCode[Length] + Deflate::Literals + 1];
        // The stored distance is the real one; the code lookup takes it minus one.
        ++DistanceFreq[Tables.DistanceCodeOf(Units[At + 1] - 1u)];
        Bytes += Length + Deflate::MinMatch;
        At += 2;
    }
    Measure.Units = At;
    Measure.Bytes = Bytes;
    Measure.LastSymbol = Last;
    return Measure;
}

void TBlockEncoder::Write(const TSymbolUnit* Units, const TMeasure& Measure, const unsigned char* Stored, bool Last,
                          TBitWriter& Out)
{
    FTrees.Build();
    // The choice of _tr_flush_block, in bytes with the 3 bits of the header.
    std::int64_t OptimalBytes = (FTrees.OptimalBits() + 3 + 7) >> 3;
    const std::int64_t StaticBytes = (FTrees.StaticBits() + 3 + 7) >> 3;
    // A tie goes to static coding, so the equality test below picks static whenever it is no
    // larger than dynamic.
    if (StaticBytes <= OptimalBytes)
        OptimalBytes = StaticBytes;

    const std::uint32_t LastFlag = Last ? 1 : 0;
    // Stored coding needs the raw input, and it wins only when its bytes plus the four length
    // bytes fit within the best coded size.
    if (static_cast<std::int64_t>(Measure.Bytes) + 4 <= OptimalBytes && Stored) {
        // _tr_stored_block
        Out.Put(StoredBlock + LastFlag, 3);
        // When this is the piece's first alignment it becomes its mark, so the length bytes land
        // on a byte boundary wherever the piece is stitched.
        Out.Align();
        // LEN, then its one's complement NLEN, each with the low byte first.
        const unsigned char Lengths[4] = {
            static_cast<unsigned char>(Measure.Bytes), static_cast<unsigned char>(Measure.Bytes >> 8),
            static_cast<unsigned char>(~Measure.Bytes), static_cast<unsigned char>(~Measure.Bytes >> 8)};
        Out.PutBytes(Lengths, sizeof Lengths);
        Out.PutBytes(Stored, Measure.Bytes);
    } else if (StaticBytes == OptimalBytes) {
        const TDeflateTables& Tables = DeflateTables();
        Out.Put(StaticTrees + LastFlag, 3);
        WriteSymbols(Units, Measure.Units, Tables.StaticLiteralCode, Tables.StaticLiteralLength,
                     Tables.StaticDistanceCode, Tables.StaticDistanceLength, Out);
    } else {
        Out.Put(DynamicTrees + LastFlag, 3);
        FTrees.SendTrees(Out);
        WriteSymbols(Units, Measure.Units, FTrees.Literal.Code, FTrees.Literal.Len, FTrees.Distance.Code,
                     FTrees.Distance.Len, Out);
    }
    if (Last)
        Out.Align();
}

// compress_block: each length with its extra bits, each distance with its
// own, then the end of the block.
void TBlockEncoder::WriteSymbols(const TSymbolUnit* Units, std::size_t Count, const std::uint16_t* LiteralCode,
                                 const std::uint16_t* LiteralLength, const std::uint16_t* DistanceCode,
                                 const std::uint16_t* DistanceLength, TBitWriter& Out)
{
    const TDeflateTables& Tables = DeflateTables();
    // A length's code and extra bits as one piece.
    std::uint32_t LengthBits[Deflate::MaxMatch - Deflate::MinMatch + 1];
    std::uint8_t LengthCount[Deflate::MaxMatch - Deflate::MinMatch + 1];
    for (unsigned Length = 0; Length <= Deflate::MaxMatch - Deflate::MinMatch; ++Length) {
        const unsigned Code = Tables.LengthCode[Length];
        const unsigned Symbol = Code + Deflate::Literals + 1;
        // Codes the block does not use have no length (or scan_tree's guard).
        const unsigned Bits = LiteralLength[Symbol] <= Deflate::MaxBits ? LiteralLength[Symbol] : 0;
        // Length 258 has no extra bits, whatever its base says.
        const unsigned Extra = Tables.ExtraLengthBits[Code] ? Length - Tables.BaseLength[Code] : 0;
        LengthBits[Length] = LiteralCode[Symbol] | Extra << Bits;
        LengthCount[Length] = static_cast<std::uint8_t>(Bits + Tables.ExtraLengthBits[Code]);
    }
    for (std::size_t At = 0; At < Count;) {
        const TSymbolUnit Unit = Units[At];
        if (!IsMatch(Unit)) {
            Out.Put(LiteralCode[Unit], LiteralLength[Unit]);
            ++At;
            continue;
        }
        const unsigned Length = Unit & 0xFF;
        Out.Put(LengthBits[Length], LengthCount[Length]);
        const unsigned Distance = Units[At + 1] - 1u;
        const unsigned Code = Tables.DistanceCodeOf(Distance);
        // The extra distance bits go above the code in one Put, at most 15 plus 13 bits.
        Out.Put(DistanceCode[Code] | (Distance - Tables.BaseDistance[Code]) << DistanceLength[Code],
                DistanceLength[Code] + Tables.ExtraDistanceBits[Code]);
        At += 2;
    }
    Out.Put(LiteralCode[Deflate::EndOfBlock], LiteralLength[Deflate::EndOfBlock]);
}

} // namespace Zandorvik
