// The numbers of the stream zlib 1.2.13 writes at level 1 with a 32 KiB
// window and memory level 8 (deflate.h, trees.c), and the symbols the parse
// hands to the block encoding.
#pragma once

#include <cstdint>

namespace Zandorvik {

namespace Deflate {
constexpr std::uint32_t MinMatch = 3;
constexpr std::uint32_t MaxMatch = 258;
constexpr std::uint32_t WindowSize = 32768;
// MIN_LOOKAHEAD: what deflate_fast keeps ahead of its position but at the end.
constexpr std::uint32_t MinLookahead = MaxMatch + MinMatch + 1;
// MAX_DIST: the farthest a match reaches back.
constexpr std::uint32_t MaxDistance = WindowSize - MinLookahead;
// Where fill_window slides its window of twice WindowSize (wsize + MAX_DIST).
constexpr std::uint32_t SlidePoint = WindowSize + MaxDistance;
// lit_bufsize - 1: a block ends after this many symbols.
constexpr std::uint32_t SymbolsPerBlock = 16383;
// Matches up to this length put their every position in the tables
// (max_lazy_match, deflate_fast's max_insert_length).
constexpr std::uint32_t MaxInsertLength = 4;

constexpr int Literals = 256;
constexpr int EndOfBlock = 256;
constexpr int LengthCodes = 29;
constexpr int LiteralLengthCodes = Literals + 1 + LengthCodes;
constexpr int DistanceCodes = 30;
constexpr int BitLengthCodes = 19;
constexpr int MaxBits = 15;
constexpr int MaxBitLengthBits = 7;
constexpr int HeapSize = 2 * LiteralLengthCodes + 1;
} // namespace Deflate

// A symbol as the parse stores it, in 16-bit units: a literal is one unit,
// its byte; a match is two, MatchMark | (length - 3), then its distance,
// which never reaches MatchMark. A unit at or above MatchMark therefore
// always starts a match, whichever way a list of them is read.
using TSymbolUnit = std::uint16_t;
constexpr TSymbolUnit MatchMark = 0x8000;

inline bool IsMatch(TSymbolUnit Unit)
{
    return Unit >= MatchMark;
}

inline std::uint32_t MatchLength(TSymbolUnit Unit)
{
    return (Unit & 0xFF) + Deflate::MinMatch;
}

} // namespace Zandorvik
