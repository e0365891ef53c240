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
//   one does not. The head is tried when it lies at most MAX_DIST back.
// - longest_match: the head and at most three more strings of its chain,
//   each further one only while it lies less than MAX_DIST back and is not
//   at 0 (the chain's limit); the first of the longest wins; eight bytes
//   (nice_match) end the search. At the end of the input nice_match and the
//   length are cut to what is left. zlib's loop reads past the end there
//   (into bytes it zeroed) but keeps only a match that reached the end,
//   which a length cut at the end gives too.
// - fill_window at the very end of the input: with fewer than MIN_LOOKAHEAD
//   bytes left it is called at every position, and slides once strstart
//   reaches wsize + MAX_DIST, not past it as everywhere else; where that
//   happens at the position itself, the string exactly MAX_DIST back has
//   become window index 0 and is not tried.
#include "DeflateParse.h"

#include "DeflateAssert.h"
#include "DeflateFailures.h"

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
    TSymbolUnit* const First = Out;
    std::size_t Symbols = 0;
    std::uint32_t At = FPosition;
    DeflateAssert(At >= Input.Start && At <= Input.End, "the position lies in the input");
    DeflateAssert(Input.Final || Stop + Deflate::MinLookahead <= Input.End, "need lookahead");

    // Where MIN_LOOKAHEAD bytes are left at least: everything but the last
    // bytes of the table, where deflate_fast has rules of its own.
    std::uint32_t Plain = Stop;
    if (Input.Final && (Input.End < Deflate::MinLookahead || Input.End - Deflate::MinLookahead + 1 < Plain))
        Plain = Input.End < Deflate::MinLookahead ? 0 : Input.End - Deflate::MinLookahead + 1;

    // Positions in the tables count from the window's start, Base, as zlib's
    // do; 0 is NIL.
    const auto Insert = [&](std::uint32_t Position, std::uint32_t Base) {
        const std::uint32_t Key = Hash(Data + (Position - Start));
        const std::uint16_t Candidate = Head[Key];
        Prev[Position & WindowMask] = Candidate;
        Head[Key] = static_cast<std::uint16_t>(Position - Base);
        return Candidate;
    };

    // The symbol at At: a match of Best bytes Distance back, or the literal;
    // a short match puts its later strings in while Room says three bytes
    // are left after it.
    const auto Emit = [&](std::uint32_t Best, std::uint32_t Distance, unsigned char Literal, bool Room) {
        ++Symbols;
        if (Best < Deflate::MinMatch) {
            *Out++ = Literal;
            ++At;
            return;
        }
        *Out++ = static_cast<TSymbolUnit>(MatchMark | (Best - Deflate::MinMatch));
        *Out++ = static_cast<TSymbolUnit>(Distance);
        if (Best <= Deflate::MaxInsertLength && Room)
            for (std::uint32_t Next = At + 1; Next < At + Best; ++Next)
                Insert(Next, FBase);
        At += Best;
    };

    while (At < Plain) {
        if (At - FBase > Deflate::SlidePoint)
            Slide();
        const std::uint32_t Base = FBase;
        const std::uint32_t Here = At - Base;
        const unsigned char* const Scan = Data + (At - Start);
        std::uint32_t Candidate = Insert(At, Base);

        std::uint32_t Best = Deflate::MinMatch - 1;
        std::uint32_t BestAt = 0;
        if (Candidate != 0 && Here - Candidate <= Deflate::MaxDistance) {
            const std::uint32_t Limit = Here > Deflate::MaxDistance ? Here - Deflate::MaxDistance : 0;
            unsigned Chain = MaxChain;
            do {
                const unsigned char* const Match = Data + (Base + Candidate - Start);
                // A string that differs at Best cannot be longer than Best.
                if (Match[Best] == Scan[Best]) {
                    const std::uint32_t Length = CommonLength(Scan, Match, Deflate::MaxMatch);
                    if (Length > Best) {
                        Best = Length;
                        BestAt = Candidate;
                        if (Length >= NiceMatch)
                            break;
                    }
                }
                Candidate = Prev[Candidate & WindowMask];
            } while (Candidate > Limit && --Chain != 0);
        }

        DeflateAssert(Best < Deflate::MinMatch || Here - BestAt <= Deflate::MaxDistance, "too far");
        Emit(Best, Here - BestAt, *Scan, true);
    }

    // The last bytes of the table, with the lookahead deflate_fast sees there.
    while (At < Stop && At < Input.End && Input.Final) {
        if (At - FBase > Deflate::SlidePoint)
            Slide();
        const std::uint32_t Base = FBase;
        const std::uint32_t Here = At - Base;
        const unsigned char* const Scan = Data + (At - Start);
        const std::uint32_t Left = Input.End - At;
        const std::uint32_t Candidate = Left >= Deflate::MinMatch ? Insert(At, Base) : 0;
        std::uint32_t Best = Deflate::MinMatch - 1;
        std::uint32_t BestAt = 0;
        if (Candidate != 0 && Here - Candidate <= Deflate::MaxDistance &&
            !(Here - Candidate == Deflate::MaxDistance && SlidHere(At))) {
            const std::uint32_t Limit = Here > Deflate::MaxDistance ? Here - Deflate::MaxDistance : 0;
            const std::uint32_t Longest = Left < Deflate::MaxMatch ? Left : Deflate::MaxMatch;
            const std::uint32_t Nice = Left < NiceMatch ? Left : NiceMatch;
            std::uint32_t Next = Candidate;
            unsigned Chain = MaxChain;
            do {
                const std::uint32_t Length = CommonLength(Scan, Data + (Base + Next - Start), Longest);
                if (Length > Best) {
                    Best = Length;
                    BestAt = Next;
                    if (Length >= Nice)
                        break;
                }
                Next = Prev[Next & WindowMask];
            } while (Next > Limit && --Chain != 0);
        }

        Emit(Best, Here - BestAt, *Scan, Left - Best >= Deflate::MinMatch);
    }

    DeflateAssert(At <= Input.End, "the parse stays in the input");
    FPosition = At;
    return {static_cast<std::size_t>(Out - First), Symbols};
}

} // namespace Zandorvik
