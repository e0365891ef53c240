// zlib 1.2.13's parse at level 1 (deflate_fast and longest_match over its
// hash chains), over positions counted from the start of the table, so that
// a parse can start anywhere with empty tables and go on from one buffer to
// another; its tables hold window indexes that slide as zlib's do.
// DeflateParse.cpp says which of zlib's rules each part keeps.
#pragma once

#include "DeflateFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Zandorvik {

// The bytes a parse reads: the byte at position P is Data[P - Start], for P
// from Start to End. Final when End is the end of the whole table, whose
// last bytes deflate parses by rules of their own.
struct TParseInput {
    const unsigned char* Data = nullptr;
    std::uint32_t Start = 0;
    std::uint32_t End = 0;
    bool Final = false;
};

// What one call of the parse made.
struct TParsed {
    std::size_t Units = 0;
    std::size_t Symbols = 0;
};

// The hash tables of one parse and its position. Two parses of the same
// bytes that agree on which of the MaxDistance positions before a symbol
// boundary are in their tables make the same symbols from there on: nothing
// else of the state is ever looked at again.
class TDeflateParser {
public:
    // EDeflateOutOfMemory when the tables cannot be had.
    TDeflateParser();
    ~TDeflateParser();
    TDeflateParser(const TDeflateParser&) = delete;
    TDeflateParser& operator=(const TDeflateParser&) = delete;

    // Empties the tables, to parse from Position as a stream that starts
    // there would (position 0: as deflate does).
    void Restart(std::uint32_t Position);
    std::uint32_t Position() const { return FPosition; }

    // Parses on from Position() up to the first symbol boundary at or past
    // Stop, or to the end of a final input, and stores the symbols at Out,
    // which has room for Stop - Position() + MaxMatch units. Input holds the
    // MaxDistance bytes before Position() (or all since the restart) and, when
    // not final, MinLookahead bytes past Stop.
    TParsed Parse(const TParseInput& Input, std::uint32_t Stop, TSymbolUnit* Out);

private:
    void Slide();

    struct TTables;
    std::unique_ptr<TTables> FTables;
    std::uint32_t FPosition = 0;
    // The position of window index 0: a multiple of WindowSize.
    std::uint32_t FBase = 0;
};

// deflate_fast's rules for the last bytes of the table and for what goes
// into its tables, each written once: the parse follows them, the agreement
// reads its record of a parse by them, and the engine finds zlib's window
// by the first. TableEnd is the length of the whole table where known, else
// 0: then no position is near it (a table of 0 bytes has no positions).

// The first position with fewer than MIN_LOOKAHEAD bytes left: from there on
// fill_window runs at every position and the lookahead counts down to the end.
inline std::uint32_t NearEndFrom(std::uint32_t TableEnd)
{
    if (TableEnd == 0)
        return UINT32_MAX;
    return TableEnd < Deflate::MinLookahead ? 0 : TableEnd - (Deflate::MinLookahead - 1);
}

inline bool NearEnd(std::uint32_t Position, std::uint32_t TableEnd)
{
    return Position >= NearEndFrom(TableEnd);
}

// deflate_fast's lookahead at Position, as far as its rules look: the bytes
// left near the end, MIN_LOOKAHEAD anywhere else (no rule tells more apart).
inline std::uint32_t Lookahead(std::uint32_t Position, std::uint32_t TableEnd)
{
    return NearEnd(Position, TableEnd) ? TableEnd - Position : Deflate::MinLookahead;
}

// The string at a position goes into the tables while three bytes are left
// (if (s->lookahead >= MIN_MATCH) INSERT_STRING).
inline bool InsertsString(std::uint32_t Lookahead)
{
    return Lookahead >= Deflate::MinMatch;
}

// A match of Length bytes, with Lookahead at its start, puts its later
// positions in too (match_length <= max_insert_length && lookahead >=
// MIN_MATCH, once the match is taken off the lookahead).
inline bool InsertsLaterPositions(std::uint32_t Length, std::uint32_t Lookahead)
{
    return Length <= Deflate::MaxInsertLength && Lookahead - Length >= Deflate::MinMatch;
}

// The positions of the symbol at Position that deflate_fast put into its
// tables, told by the symbol and the lookahead there: the record two parses
// are compared by. Calls Inserted(P) for each, and returns the symbol's
// length in bytes.
template <class TInserted>
std::uint32_t InsertedPositions(const TSymbolUnit* Units, std::uint32_t Position, std::uint32_t Lookahead,
                                TInserted&& Inserted)
{
    if (!IsMatch(Units[0])) {
        if (InsertsString(Lookahead))
            Inserted(Position);
        return 1;
    }
    // A match was found from the string at its start, which went in.
    const std::uint32_t Length = MatchLength(Units[0]);
    Inserted(Position);
    if (InsertsLaterPositions(Length, Lookahead))
        for (std::uint32_t At = 1; At < Length; ++At)
            Inserted(Position + At);
    return Length;
}

} // namespace Zandorvik
