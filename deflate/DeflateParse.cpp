// The parse of zlib 1.2.13's deflate_fast (level 1: max_chain 4, nice 8,
// max_insert_length 4), rule for rule, in positions from the start of the
// table:
//
// - The hash (UPDATE_HASH with hash_bits 15, hash_shift 5) of the three
//   bytes at a position: zlib rolls it along, but after three bytes the
//   rolled value is exactly ((b0 << 10) ^ (b1 << 5) ^ b2) & 0x7FFF, and
//   fill_window restarts the roll from the bytes themselves; so it is
//   computed here from them, at each position.
// - INSERT_STRING and slide_hash: head and prev hold window indexes, 0 for
//   NIL, and slide down by half the window once the position is past its
//   point (wsize + MAX_DIST), as zlib's do; entries that fall out of the
//   window then lie too far back for a match in any case. A parse started
//   anywhere starts its window at the multiple of 32 KiB below it. Index 0
//   is NIL, so position 0 is never matched.
// - deflate_fast: the string at each position the parse reaches goes into
//   the tables while three bytes are left; a match of up to four bytes puts
//   its later positions in too while three bytes are left after it; a longer
//   one does not (InsertsString and InsertsLaterPositions in DeflateParse.h,
//   over the lookahead Lookahead gives). The head is tried when it lies at
//   most MAX_DIST back.
// - longest_match: the head and at most three more strings of its chain,
//   each further one only while it lies less than MAX_DIST back and is not
//   at 0 (the chain's limit); the first of the longest wins; eight bytes
//   (nice_match) end the search. nice_match is cut to the lookahead, as
//   zlib cuts it, and so is the length of each string compared. zlib's loop
//   compares on past the end (into bytes it zeroed) and cuts only the
//   length it returns; but a string that reaches the end reaches nice_match
//   too and ends the search in both, so the same string wins, as long.
// - fill_window at the very end of the input: with fewer than MIN_LOOKAHEAD
//   bytes left it is called at every position, and slides once strstart
//   reaches wsize + MAX_DIST, not past it as everywhere else; where that
//   happens at the position itself, the string exactly MAX_DIST back has
//   become window index 0 and is not tried.
#include "DeflateParse.h"

#include "DeflateAssert.h"
#include "DeflateFailures.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Zandorvik {

namespace {

constexpr std::uint32_t HashSize = 1u << 15;
constexpr std::uint32_t HashMask = HashSize - 1;
constexpr std::uint32_t WindowMask = Deflate::WindowSize - 1;
constexpr unsigned MaxChain = 4;
constexpr std::uint32_t NiceMatch = 8;

inline std::uint32_t Hash(const unsigned char* At)
{
    return ((std::uint32_t(At[0]) << 10) ^ (std::uint32_t(At[1]) << 5) ^ At[2]) & HashMask;
}

// How many bytes from Scan and Match agree, up to Limit.
inline std::uint32_t CommonLength(const unsigned char* Scan, const unsigned char* Match, std::uint32_t Limit)
{
    std::uint32_t Length = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (Length + 8 <= Limit) {
        std::uint64_t A;
        std::uint64_t B;
        std::memcpy(&A, Scan + Length, 8);
        std::memcpy(&B, Match + Length, 8);
        if (const std::uint64_t Differ = A ^ B)
            return Length + static_cast<std::uint32_t>(__builtin_ctzll(Differ)) / 8;
        Length += 8;
    }
#endif
    while (Length < Limit && Scan[Length] == Match[Length])
        ++Length;
    return Length;
}

// At the end of the input: whether fill_window slid its window at this very
// position, so that window index 0 is the string MAX_DIST back.
inline bool SlidHere(std::uint32_t Position)
{
    return Position >= Deflate::SlidePoint && (Position - Deflate::SlidePoint) % Deflate::WindowSize == 0;
}

// A match: its length, and the window index it starts at.
struct TMatch {
    std::uint32_t Length;
    std::uint32_t Start;
};

// longest_match: the longest string of Candidate's chain that agrees with
// the one at Position, its length cut to the lookahead. The window starts
// at Base; its index I is the string at Base + I.
inline TMatch LongestMatch(const TParseInput& Input, const std::uint16_t* Prev, std::uint32_t Base,
                           std::uint32_t Position, std::uint32_t Candidate, std::uint32_t Lookahead)
{
    const std::uint32_t Here = Position - Base;
    const unsigned char* const Scan = Input.Data + (Position - Input.Start);
    const std::uint32_t Limit = Here > Deflate::MaxDistance ? Here - Deflate::MaxDistance : 0;
    const std::uint32_t Longest = Lookahead < Deflate::MaxMatch ? Lookahead : Deflate::MaxMatch;
    const std::uint32_t Nice = Lookahead < NiceMatch ? Lookahead : NiceMatch;
    DeflateAssert(Lookahead >= Deflate::MinMatch && Position + Longest <= Input.End, "need lookahead");
    TMatch Best{Deflate::MinMatch - 1, 0};
    unsigned Chain = MaxChain;
    do {
        DeflateAssert(Candidate < Here && Base + Candidate >= Input.Start, "the match lies in the input before");
        const unsigned char* const Match = Input.Data + (Base + Candidate - Input.Start);
        // A string that differs at Best cannot be longer than Best (scan_end);
        // Best is below Nice here, so both bytes lie in the input.
        if (Match[Best.Length] == Scan[Best.Length]) {
            const std::uint32_t Length = CommonLength(Scan, Match, Longest);
            if (Length > Best.Length) {
                Best = {Length, Candidate};
                if (Length >= Nice)
                    break;
            }
        }
        Candidate = Prev[Candidate & WindowMask];
    } while (Candidate > Limit && --Chain != 0);
    return Best;
}

} // namespace

struct TDeflateParser::TTables {
    std::uint16_t Head[HashSize];
    std::uint16_t Prev[Deflate::WindowSize];
};

TDeflateParser::TDeflateParser() : FTables(new (std::nothrow) TTables)
{
    if (!FTables)
        throw EDeflateOutOfMemory();
    Restart(0);
}

TDeflateParser::~TDeflateParser() = default;

void TDeflateParser::Restart(std::uint32_t Position)
{
    std::memset(FTables.get(), 0, sizeof *FTables);
    FPosition = Position;
    FBase = Position / Deflate::WindowSize * Deflate::WindowSize;
}

// slide_hash: the window's start moves on by its half.
void TDeflateParser::Slide()
{
    for (std::uint16_t& Entry : FTables->Head)
        Entry = static_cast<std::uint16_t>(Entry >= Deflate::WindowSize ? Entry - Deflate::WindowSize : 0);
    for (std::uint16_t& Entry : FTables->Prev)
        Entry = static_cast<std::uint16_t>(Entry >= Deflate::WindowSize ? Entry - Deflate::WindowSize : 0);
    FBase += Deflate::WindowSize;
}

TParsed TDeflateParser::Parse(const TParseInput& Input, std::uint32_t Stop, TSymbolUnit* Out)
{
    std::uint16_t* const Head = FTables->Head;
    std::uint16_t* const Prev = FTables->Prev;
    const unsigned char* const Data = Input.Data;
    const std::uint32_t Start = Input.Start;
    const std::uint32_t TableEnd = Input.Final ? Input.End : 0;
    TSymbolUnit* const First = Out;
    std::size_t Symbols = 0;
    std::uint32_t At = FPosition;
    DeflateAssert(At >= Input.Start && At <= Input.End, "the position lies in the input");
    DeflateAssert(Input.Final || Stop + Deflate::MinLookahead <= Input.End, "need lookahead");

    // Positions in the tables count from the window's start, FBase, as
    // zlib's do; 0 is NIL.
    const auto Insert = [&](std::uint32_t Position, std::uint32_t Base) {
        const std::uint32_t Key = Hash(Data + (Position - Start));
        const std::uint16_t Candidate = Head[Key];
        Prev[Position & WindowMask] = Candidate;
        Head[Key] = static_cast<std::uint16_t>(Position - Base);
        return Candidate;
    };

    // deflate_fast's turn at At, with Ahead its lookahead there (Lookahead).
    const auto Turn = [&](std::uint32_t Ahead) {
        if (At - FBase > Deflate::SlidePoint)
            Slide();
        const std::uint32_t Base = FBase;
        const std::uint32_t Here = At - Base;
        const std::uint32_t Candidate = InsertsString(Ahead) ? Insert(At, Base) : 0;
        TMatch Best{0, 0};
        if (Candidate != 0 && Here - Candidate <= Deflate::MaxDistance &&
            !(Here - Candidate == Deflate::MaxDistance && NearEnd(At, TableEnd) && SlidHere(At)))
            Best = LongestMatch(Input, Prev, Base, At, Candidate, Ahead);

        ++Symbols;
        if (Best.Length < Deflate::MinMatch) {
            *Out++ = Data[At - Start];
            ++At;
            return;
        }
        DeflateAssert(Here - Best.Start <= Deflate::MaxDistance, "too far");
        *Out++ = static_cast<TSymbolUnit>(MatchMark | (Best.Length - Deflate::MinMatch));
        *Out++ = static_cast<TSymbolUnit>(Here - Best.Start);
        if (InsertsLaterPositions(Best.Length, Ahead))
            for (std::uint32_t Next = At + 1; Next < At + Best.Length; ++Next)
                Insert(Next, Base);
        At += Best.Length;
    };

    // Before the last bytes the lookahead is MinLookahead at every position:
    // the same turn, with that known to it.
    const std::uint32_t Plain = std::min(Stop, NearEndFrom(TableEnd));
    while (At < Plain)
        Turn(Deflate::MinLookahead);
    while (At < Stop && At < Input.End)
        Turn(Lookahead(At, TableEnd));

    DeflateAssert(At <= Input.End, "the parse stays in the input");
    FPosition = At;
    return {static_cast<std::size_t>(Out - First), Symbols};
}

} // namespace Zandorvik
