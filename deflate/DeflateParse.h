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

// Whether deflate_fast puts the string at a position in its tables, told by
// the symbols it made: the record two parses are compared by.
class TInsertedPositions {
public:
    // TableEnd: the length of the whole table when known, else 0 (then no
    // position of these symbols lies near its end).
    explicit TInsertedPositions(std::uint32_t TableEnd) : FTableEnd(TableEnd) {}

    // The symbol at Position: calls Inserted(P) for each position P in it
    // that goes into the tables, and returns the symbol's length in bytes.
    template <class TInserted>
    std::uint32_t Symbol(const TSymbolUnit* Units, std::uint32_t Position, TInserted&& Inserted) const
    {
        const bool NearEnd = FTableEnd != 0 && FTableEnd - Position < Deflate::MinLookahead;
        if (!IsMatch(Units[0])) {
            if (!NearEnd || FTableEnd - Position >= Deflate::MinMatch)
                Inserted(Position);
            return 1;
        }
        const std::uint32_t Length = MatchLength(Units[0]);
        Inserted(Position);
        if (Length <= Deflate::MaxInsertLength && (!NearEnd || FTableEnd - Position - Length >= Deflate::MinMatch))
            for (std::uint32_t At = 1; At < Length; ++At)
                Inserted(Position + At);
        return Length;
    }

private:
    std::uint32_t FTableEnd;
};

} // namespace Zandorvik
