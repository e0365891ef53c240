// The parse of zlib 1.2.13's deflate_fast (level 1: max_chain 4, nice 8,
// max_insert_length 4), rule for rule, in positions from the start of the
// table:
//
// - The hash (UPDATE_HASH with hash_bits 15, hash_shift 5) of the three
//   bytes at a position: zlib rolls it along, but after three bytes the
//   rolled value is exactly ((b0 << 10) ^ (b1 << 5) ^ b2) & 0x7FFF, and
//   fill_window restarts the roll from the bytes themselves; so it is
//   computed here from them, at each position.
// - INSERT_STRING: head and prev hold positions. zlib's hold window indexes
//   and slide_hash moves them down; in positions no slide is needed, and
//   an entry too old for the window is one too far for a match too. Index 0
//   is NIL in zlib, so position 0 is never matched; here 0 is empty too.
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

#include "Failures.h"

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
    std::uint32_t Head[HashSize];
    std::uint32_t Prev[Deflate::WindowSize];
};

TDeflateParser::TDeflateParser() : FTables(new (std::nothrow) TTables)
{
    if (!FTables)
        throw EOutOfMemory();
    Restart(0);
}

TDeflateParser::~TDeflateParser() = default;

void TDeflateParser::Restart(std::uint32_t Position)
{
    // Prev needs no clearing: a chain only ever reaches entries written since.
    std::memset(FTables->Head, 0, sizeof FTables->Head);
    FPosition = Position;
}

TParsed TDeflateParser::Parse(const TParseInput& Input, std::uint32_t Stop, TSymbolUnit* Out)
{
    std::uint32_t* const Head = FTables->Head;
    std::uint32_t* const Prev = FTables->Prev;
    const unsigned char* const Data = Input.Data;
    const std::uint32_t Start = Input.Start;
    TSymbolUnit* const First = Out;
    std::size_t Symbols = 0;
    std::uint32_t At = FPosition;

    // Where MIN_LOOKAHEAD bytes are left at least: everything but the last
    // bytes of the table, where deflate_fast has rules of its own.
    std::uint32_t Plain = Stop;
    if (Input.Final && (Input.End < Deflate::MinLookahead || Input.End - Deflate::MinLookahead + 1 < Plain))
        Plain = Input.End < Deflate::MinLookahead ? 0 : Input.End - Deflate::MinLookahead + 1;

    while (At < Plain) {
        const unsigned char* const Here = Data + (At - Start);
        const std::uint32_t Key = Hash(Here);
        std::uint32_t Candidate = Head[Key];
        Prev[At & WindowMask] = Candidate;
        Head[Key] = At;

        std::uint32_t Best = Deflate::MinMatch - 1;
        std::uint32_t BestAt = 0;
        if (Candidate != 0 && At - Candidate <= Deflate::MaxDistance) {
            const std::uint32_t Limit = At > Deflate::MaxDistance ? At - Deflate::MaxDistance : 0;
            unsigned Chain = MaxChain;
            do {
                const unsigned char* const Match = Data + (Candidate - Start);
                // A string that differs at Best cannot be longer than Best.
                if (Match[Best] == Here[Best]) {
                    const std::uint32_t Length = CommonLength(Here, Match, Deflate::MaxMatch);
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

        ++Symbols;
        if (Best >= Deflate::MinMatch) {
            *Out++ = static_cast<TSymbolUnit>(MatchMark | (Best - Deflate::MinMatch));
            *Out++ = static_cast<TSymbolUnit>(At - BestAt);
            if (Best <= Deflate::MaxInsertLength) {
                for (std::uint32_t Next = At + 1; Next < At + Best; ++Next) {
                    const std::uint32_t NextKey = Hash(Data + (Next - Start));
                    Prev[Next & WindowMask] = Head[NextKey];
                    Head[NextKey] = Next;
                }
            }
            At += Best;
        } else {
            *Out++ = *Here;
            ++At;
        }
    }

    // The last bytes of the table, with the lookahead deflate_fast sees there.
    while (At < Stop && At < Input.End && Input.Final) {
        const unsigned char* const Here = Data + (At - Start);
        const std::uint32_t Left = Input.End - At;
        std::uint32_t Candidate = 0;
        if (Left >= Deflate::MinMatch) {
            const std::uint32_t Key = Hash(Here);
            Candidate = Head[Key];
            Prev[At & WindowMask] = Candidate;
            Head[Key] = At;
        }
        std::uint32_t Best = Deflate::MinMatch - 1;
        std::uint32_t BestAt = 0;
        if (Candidate != 0 && At - Candidate <= Deflate::MaxDistance &&
            !(At - Candidate == Deflate::MaxDistance && SlidHere(At))) {
            const std::uint32_t Limit = At > Deflate::MaxDistance ? At - Deflate::MaxDistance : 0;
            const std::uint32_t Longest = Left < Deflate::MaxMatch ? Left : Deflate::MaxMatch;
            const std::uint32_t Nice = Left < NiceMatch ? Left : NiceMatch;
            unsigned Chain = MaxChain;
            do {
                const unsigned char* const Match = Data + (Candidate - Start);
                const std::uint32_t Length = CommonLength(Here, Match, Longest);
                if (Length > Best) {
                    Best = Length;
                    BestAt = Candidate;
                    if (Length >= Nice)
                        break;
                }
                Candidate = Prev[Candidate & WindowMask];
            } while (Candidate > Limit && --Chain != 0);
        }

        ++Symbols;
        if (Best >= Deflate::MinMatch) {
            *Out++ = static_cast<TSymbolUnit>(MatchMark | (Best - Deflate::MinMatch));
            *Out++ = static_cast<TSymbolUnit>(At - BestAt);
            if (Best <= Deflate::MaxInsertLength && Left - Best >= Deflate::MinMatch) {
                for (std::uint32_t Next = At + 1; Next < At + Best; ++Next) {
                    const std::uint32_t NextKey = Hash(Data + (Next - Start));
                    Prev[Next & WindowMask] = Head[NextKey];
                    Head[NextKey] = Next;
                }
            }
            At += Best;
        } else {
            *Out++ = *Here;
            ++At;
        }
    }

    FPosition = At;
    return {static_cast<std::size_t>(Out - First), Symbols};
}

} // namespace Zandorvik
