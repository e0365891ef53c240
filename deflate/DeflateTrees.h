// The Huffman trees of one deflate block, built, measured and sent exactly
// as zlib 1.2.13's trees.c does (build_tree with its heap and tie-break by
// depth, gen_bitlen with its fix-up of lengths past the limit, gen_codes,
// scan_tree, send_tree, build_bl_tree, send_all_trees), and the fixed
// tables of the format (tr_static_init).
#pragma once

#include "DeflateBits.h"
#include "DeflateFormat.h"

#include <cstdint>

namespace Zandorvik {

// The format's fixed tables: the static trees, and which code and extra bits
// each match length and distance takes.
struct TDeflateTables {
    std::uint16_t StaticLiteralCode[Deflate::LiteralLengthCodes + 2];
    std::uint16_t StaticLiteralLength[Deflate::LiteralLengthCodes + 2];
    std::uint16_t StaticDistanceCode[Deflate::DistanceCodes];
    std::uint16_t StaticDistanceLength[Deflate::DistanceCodes];
    std::uint8_t LengthCode[Deflate::MaxMatch - Deflate::MinMatch + 1]; // by length - 3
    std::uint8_t DistanceCode[512];                                     // d_code's table
    std::uint16_t BaseLength[Deflate::LengthCodes];
    std::uint16_t BaseDistance[Deflate::DistanceCodes];
    std::uint8_t ExtraLengthBits[Deflate::LengthCodes];
    std::uint8_t ExtraDistanceBits[Deflate::DistanceCodes];

    // d_code: the code of a distance less one.
    unsigned DistanceCodeOf(unsigned DistanceLessOne) const
    {
        return DistanceLessOne < 256 ? DistanceCode[DistanceLessOne] : DistanceCode[256 + (DistanceLessOne >> 7)];
    }
};

const TDeflateTables& DeflateTables();

// One alphabet's tree: zlib's ct_data kept as four arrays, its leaves first,
// then the inner nodes build_tree adds.
struct THuffmanTree {
    std::uint16_t Freq[Deflate::HeapSize];
    std::uint16_t Dad[Deflate::HeapSize];
    std::uint16_t Len[Deflate::HeapSize];
    std::uint16_t Code[Deflate::HeapSize];
    int MaxCode = -1;
};

// A block's three trees and zlib's measures of it, opt_len and static_len.
class TBlockTrees {
public:
    THuffmanTree Literal;
    THuffmanTree Distance;
    THuffmanTree BitLength;

    // Frequencies to zero, the end of block counted once (init_block).
    void Clear();
    // Builds the literal and distance trees from their frequencies, then the
    // tree of their code lengths (the first half of _tr_flush_block).
    void Build();

    // The block's length in bits with its own trees, their description
    // included, and with the static trees; both without the block's header.
    std::int64_t OptimalBits() const { return FOptLen; }
    std::int64_t StaticBits() const { return FStaticLen; }

    // The header of a block with its own trees after its 3 type bits.
    void SendTrees(TBitWriter& Out) const;

private:
    struct TStatic {
        const std::uint16_t* Lengths; // the static tree's, or null
        const std::uint8_t* Extra;    // extra bits of the codes from ExtraBase on
        int ExtraBase;
        int Elements;
        int MaxLength;
    };

    void BuildTree(THuffmanTree& Tree, const TStatic& Static);
    void DownHeap(const THuffmanTree& Tree, int Node);
    bool Smaller(const THuffmanTree& Tree, int A, int B) const;
    void GenBitLengths(THuffmanTree& Tree, const TStatic& Static);
    void ScanTree(THuffmanTree& Tree, int MaxCode);
    void SendTree(TBitWriter& Out, const THuffmanTree& Tree, int MaxCode) const;

    int FHeap[Deflate::HeapSize];
    int FHeapLength = 0;
    int FHeapMax = 0;
    std::uint8_t FDepth[Deflate::HeapSize];
    std::uint16_t FLengthCount[Deflate::MaxBits + 1];
    std::int64_t FOptLen = 0;
    std::int64_t FStaticLen = 0;
    int FMaxBitLengthIndex = 0;
};

} // namespace Zandorvik
