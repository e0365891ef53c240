// Where a parse that started ahead with empty tables (a guess) has become
// the true parse of the same bytes: at the first position where both start
// a symbol and agree on which of the MaxDistance positions before it went
// into their tables. From there on both make the same symbols, since no
// match reaches further back and no chain goes past MaxDistance.
#pragma once

#include "DeflateFormat.h"
#include "DeflateParse.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Zandorvik {

// A place in a list of symbols: its unit, how many symbols lie before it in
// the list, and the position of the input it stands at.
struct TSymbolCursor {
    std::size_t Unit = 0;
    std::uint64_t Symbol = 0;
    std::uint32_t Position = 0;
};

class TParseAgreement {
public:
    // Room for comparing Span positions from a guess's start. EDeflateOutOfMemory.
    explicit TParseAgreement(std::uint32_t Span);

    // Starts a comparison. The guess's list starts at Guess, where its
    // tables were empty; the true list is read from True, a boundary at or
    // past it. The true list's boundaries are true from NotBefore on (and
    // what went into its tables from NotBefore - MaxDistance on). TableEnd
    // as for NearEnd (DeflateParse.h).
    void Begin(TSymbolCursor True, TSymbolCursor Guess, std::uint32_t NotBefore, std::uint32_t TableEnd);

    // Reads both lists on, each up to its Units and to Until, and looks for
    // the agreement among what both have read. True when found: TrueAt()
    // and GuessAt() are then the cursors where it is.
    bool Advance(const TSymbolUnit* True, std::size_t TrueUnits, const TSymbolUnit* Guess, std::size_t GuessUnits,
                 std::uint32_t Until);

    const TSymbolCursor& TrueAt() const { return FTrue.Cursor; }
    const TSymbolCursor& GuessAt() const { return FGuess.Cursor; }

private:
    // One list's record: a bit for each position that starts a symbol and
    // one for each that went into the tables, and where its reading stands
    // at every CheckpointSpacing positions, to find a boundary again.
    struct TSide {
        std::unique_ptr<std::uint64_t[]> Boundary;
        std::unique_ptr<std::uint64_t[]> Inserted;
        std::vector<TSymbolCursor> Checkpoints;
        std::size_t NextCheckpoint = 0;
        TSymbolCursor Cursor;
    };

    void Read(TSide& Side, const TSymbolUnit* Units, std::size_t UnitCount, std::uint32_t Until);
    bool Scan(const TSymbolUnit* True, const TSymbolUnit* Guess);
    void Seek(TSide& Side, const TSymbolUnit* Units, std::uint32_t Position) const;

    std::uint32_t FSpan;
    std::size_t FWords;
    TSide FTrue;
    TSide FGuess;
    std::uint32_t FBase = 0;
    std::uint32_t FFrom = 0; // where both records start
    std::uint32_t FNotBefore = 0;
    std::uint32_t FTableEnd = 0;
    // Bits below this have been looked at; the last mismatch seen below it.
    std::uint32_t FScanned = 0;
    std::int64_t FLastMismatch = 0;
};

} // namespace Zandorvik
