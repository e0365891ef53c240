#include "ParseAgreement.h"

#include "DeflateAssert.h"
#include "DeflateFailures.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Zandorvik {

namespace {

constexpr unsigned CheckpointShift = 12; // every 4 KiB of positions
constexpr std::uint32_t ReadStep = 8 << 10;

inline void Set(std::uint64_t* Words, std::uint32_t Bit)
{
    Words[Bit >> 6] |= std::uint64_t(1) << (Bit & 63);
}

inline unsigned HighestBit(std::uint64_t Word)
{
    return 63 - static_cast<unsigned>(__builtin_clzll(Word));
}

} // namespace

TParseAgreement::TParseAgreement(std::uint32_t Span) : FSpan(Span + 2 * Deflate::MaxMatch), FWords(FSpan / 64 + 2)
{
    for (TSide* Side : {&FTrue, &FGuess}) {
        Side->Boundary = AllocateArray<std::uint64_t>(FWords);
        Side->Inserted = AllocateArray<std::uint64_t>(FWords);
        try {
            Side->Checkpoints.resize((FSpan >> CheckpointShift) + 2);
        } catch (const std::bad_alloc&) {
            throw EDeflateOutOfMemory();
        }
    }
}

void TParseAgreement::Begin(TSymbolCursor True, TSymbolCursor Guess, std::uint32_t NotBefore, std::uint32_t TableEnd)
{
    FBase = Guess.Position;
    FNotBefore = NotBefore;
    FTableEnd = TableEnd;
    for (TSide* Side : {&FTrue, &FGuess}) {
        std::memset(Side->Boundary.get(), 0, FWords * sizeof(std::uint64_t));
        std::memset(Side->Inserted.get(), 0, FWords * sizeof(std::uint64_t));
        Side->NextCheckpoint = 0;
    }
    FTrue.Cursor = True;
    FGuess.Cursor = Guess;
    // The guess knows nothing before its start, the true list's record here
    // nothing before where it is read from: the MaxDistance positions before
    // an agreement lie after both.
    DeflateAssert(True.Position >= Guess.Position, "the true list is read from the guess's start on");
    FFrom = std::max(True.Position, Guess.Position);
    FScanned = FFrom - FBase;
    FLastMismatch = static_cast<std::int64_t>(FScanned) - 1;
}

void TParseAgreement::Read(TSide& Side, const TSymbolUnit* Units, std::size_t UnitCount, std::uint32_t Until)
{
    std::uint64_t* const Boundary = Side.Boundary.get();
    std::uint64_t* const Inserted = Side.Inserted.get();
    TSymbolCursor& Cursor = Side.Cursor;
    // A local copy: the loop's stores through Side could alias the member,
    // which would keep the compiler from taking the end's rule out of it.
    const std::uint32_t TableEnd = FTableEnd;
    while (Cursor.Unit < UnitCount && Cursor.Position < Until) {
        const std::uint32_t Bit = Cursor.Position - FBase;
        DeflateAssert(Bit + Deflate::MaxMatch <= FWords * 64, "the record has room for the symbol");
        // The first boundary at or past each checkpoint's position.
        for (; Side.NextCheckpoint <= (Bit >> CheckpointShift); ++Side.NextCheckpoint)
            Side.Checkpoints[Side.NextCheckpoint] = Cursor;
        Set(Boundary, Bit);
        const TSymbolUnit Unit = Units[Cursor.Unit];
        Cursor.Position += InsertedPositions(Units + Cursor.Unit, Cursor.Position, Lookahead(Cursor.Position, TableEnd),
                                             [&](std::uint32_t At) { Set(Inserted, At - FBase); });
        Cursor.Unit += IsMatch(Unit) ? 2 : 1;
        ++Cursor.Symbol;
    }
}

// Puts Side's cursor on the boundary at Position, from the checkpoint before it.
void TParseAgreement::Seek(TSide& Side, const TSymbolUnit* Units, std::uint32_t Position) const
{
    TSymbolCursor Cursor = Side.Checkpoints[(Position - FBase) >> CheckpointShift];
    while (Cursor.Position < Position) {
        const TSymbolUnit Unit = Units[Cursor.Unit];
        Cursor.Position += IsMatch(Unit) ? MatchLength(Unit) : 1;
        Cursor.Unit += IsMatch(Unit) ? 2 : 1;
        ++Cursor.Symbol;
    }
    Side.Cursor = Cursor;
}

bool TParseAgreement::Advance(const TSymbolUnit* True, std::size_t TrueUnits, const TSymbolUnit* Guess,
                              std::size_t GuessUnits, std::uint32_t Until)
{
    Until = std::min(Until, FBase + (FSpan - 2 * Deflate::MaxMatch));
    // Both lists are read a step at a time and looked at, so that where they
    // meet soon neither is read far past it.
    std::uint32_t Target = std::max(FBase + FScanned, FFrom + Deflate::MaxDistance);
    for (;;) {
        Target = std::min(Until, Target + ReadStep);
        Read(FTrue, True, TrueUnits, Target);
        Read(FGuess, Guess, GuessUnits, Target);
        if (Scan(True, Guess))
            return true;
        if (Target >= Until)
            return false;
    }
}

// Looks at what both lists have read for the first agreement; there puts
// both cursors.
bool TParseAgreement::Scan(const TSymbolUnit* True, const TSymbolUnit* Guess)
{
    // Every bit below both cursors is known.
    const std::uint32_t Known = std::min(FTrue.Cursor.Position, FGuess.Cursor.Position) - FBase;
    const std::uint64_t* const TrueBoundary = FTrue.Boundary.get();
    const std::uint64_t* const GuessBoundary = FGuess.Boundary.get();
    const std::uint64_t* const TrueInserted = FTrue.Inserted.get();
    const std::uint64_t* const GuessInserted = FGuess.Inserted.get();
    while (FScanned < Known) {
        const std::uint32_t Word = FScanned >> 6;
        const unsigned Low = FScanned & 63;
        const unsigned High = Known - Word * 64 < 64 ? Known - Word * 64 : 64;
        const std::uint64_t Mask =
            (High == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << High) - 1) & ~((std::uint64_t(1) << Low) - 1);
        std::uint64_t Candidates = TrueBoundary[Word] & GuessBoundary[Word] & Mask;
        const std::uint64_t Mismatches = (TrueInserted[Word] ^ GuessInserted[Word]) & Mask;
        while (Candidates) {
            const unsigned Bit = static_cast<unsigned>(__builtin_ctzll(Candidates));
            const std::uint64_t Before = Mismatches & ((std::uint64_t(1) << Bit) - 1);
            const std::int64_t LastMismatch = Before ? std::int64_t(Word) * 64 + HighestBit(Before) : FLastMismatch;
            const std::uint32_t At = Word * 64 + Bit;
            if (At - LastMismatch > Deflate::MaxDistance && FBase + At >= FNotBefore) {
                Seek(FTrue, True, FBase + At);
                Seek(FGuess, Guess, FBase + At);
                return true;
            }
            Candidates &= Candidates - 1;
        }
        if (Mismatches)
            FLastMismatch = std::int64_t(Word) * 64 + HighestBit(Mismatches);
        FScanned = Word * 64 + High;
    }
    return false;
}

} // namespace Zandorvik
