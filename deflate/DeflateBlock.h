// One deflate block from the parse's symbols, as zlib 1.2.13's
// _tr_flush_block writes it: its trees, the choice between a stored block,
// the static trees and its own, and the symbols in the chosen codes
// (compress_block).
#pragma once

#include "DeflateBits.h"
#include "DeflateFormat.h"
#include "DeflateTrees.h"

#include <cstddef>
#include <cstdint>

namespace Zandorvik {

class TBlockEncoder {
public:
    // What the first pass over a block found.
    struct TMeasure {
        std::size_t Units = 0;
        std::uint32_t Bytes = 0;      // stored_len: the input the block covers
        std::uint32_t LastSymbol = 0; // where its last symbol starts, from the block's start
    };

    // Counts the frequencies of the first Symbols symbols at Units (a block
    // holds at most SymbolsPerBlock) and measures them.
    TMeasure Measure(const TSymbolUnit* Units, std::size_t Symbols);

    // Writes the block Measure measured last. Stored is the block's input
    // while zlib still holds its start in its window (the buf it hands
    // _tr_flush_block), else null; Last ends the stream.
    void Write(const TSymbolUnit* Units, const TMeasure& Measure, const unsigned char* Stored, bool Last,
               TBitWriter& Out);

private:
    void WriteSymbols(const TSymbolUnit* Units, std::size_t Count, const std::uint16_t* LiteralCode,
                      const std::uint16_t* LiteralLength, const std::uint16_t* DistanceCode,
                      const std::uint16_t* DistanceLength, TBitWriter& Out);

    TBlockTrees FTrees;
};

} // namespace Zandorvik
