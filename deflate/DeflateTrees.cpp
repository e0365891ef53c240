// trees.c of zlib 1.2.13, function for function; the comments name them.
// Where zlib keeps the frequency and the code in one field, and the parent
// and the length in another, the arrays here are apart: zlib reads neither
// of a pair once it has written the other, so nothing changes. Its opt_len
// and static_len are unsigned and pass through values below zero on the
// way; here they are signed and end at the same value.
#include "DeflateTrees.h"

#include <cstring>

namespace Zandorvik {

namespace {

// Extra bits after each code length code, indexed by the code: only the repeat codes 16, 17 and 18
// carry any (2, 3 and 7). Build hands this table to BuildTree, so the cost of the code length tree
// includes them.
const std::uint8_t ExtraBitLengthBits[Deflate::BitLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                  0, 0, 0, 0, 0, 0, 2, 3, 7};
// The order the code length code lengths are sent in (bl_order).
const std::uint8_t BitLengthOrder[Deflate::BitLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
// Indexes of the repeat codes in BitLength's arrays: 16 repeats the previous length 3 to 6 times,
// 17 sends 3 to 10 zeros, and 18 sends 11 to 138 zeros.
constexpr int Repeat3To6 = 16;
constexpr int RepeatZero3To10 = 17;
constexpr int RepeatZero11To138 = 18;

// bi_reverse.
unsigned Reverse(unsigned Code, int Length)
{
    // Takes the low Length bits of Code, lowest first, and shifts each one up, so the first bit
    // taken ends highest; the loop shifts once too often, which the final >> 1 undoes. Example:
    // Code 0b110, Length 3 gives 0b011. The do-while runs at least once, and GenCodes never calls
    // this with Length 0.
    unsigned Result = 0;
    do {
        Result |= Code & 1;
        Code >>= 1;
        Result <<= 1;
    } while (--Length > 0);
    return Result >> 1;
}

// gen_codes.
void GenCodes(std::uint16_t* Code, const std::uint16_t* Len, int MaxCode, const std::uint16_t* LengthCount)
{
    // NextCode[Bits] is the first canonical code of that length: the count of codes one bit
    // shorter is added to the running first code and the sum is doubled. This needs LengthCount[0]
    // to be 0.
    std::uint16_t NextCode[Deflate::MaxBits + 1];
    unsigned Running = 0;
    for (int Bits = 1; Bits <= Deflate::MaxBits; ++Bits) {
        Running = (Running + LengthCount[Bits - 1]) << 1;
        NextCode[Bits] = static_cast<std::uint16_t>(Running);
    }
    // Within each length, codes go to symbols in increasing order, which is the canonical rule.
    // Symbols of length 0 keep whatever Code held before.
    for (int N = 0; N <= MaxCode; ++N) {
        const int Length = Len[N];
        if (Length == 0)
            continue;
        Code[N] = static_cast<std::uint16_t>(Reverse(NextCode[Length]++, Length));
    }
}

// tr_static_init.
TDeflateTables MakeTables()
{
    static const std::uint8_t ExtraLength[Deflate::LengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const std::uint8_t ExtraDistance[Deflate::DistanceCodes] = {
        0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    TDeflateTables Tables{};
    std::memcpy(Tables.ExtraLengthBits, ExtraLength, sizeof ExtraLength);
    std::memcpy(Tables.ExtraDistanceBits, ExtraDistance, sizeof ExtraDistance);

    // LengthCode is indexed by length - 3, and each code covers 1 << extra lengths from
    // BaseLength. The codes before the last cover 256 lengths, so Length ends at 256. BaseLength
    // of the last code stays 0 from the zeroed Tables, and that code has no extra bits.
    int Length = 0;
    int Code = 0;
    for (; Code < Deflate::LengthCodes - 1; ++Code) {
        Tables.BaseLength[Code] = static_cast<std::uint16_t>(Length);
        for (int N = 0; N < (1 << ExtraLength[Code]); ++N)
            Tables.LengthCode[Length++] = static_cast<std::uint8_t>(Code);
    }
    // Length 258 has a code of its own rather than 285's last extra value.
    Tables.LengthCode[Length - 1] = static_cast<std::uint8_t>(Code);

    // Codes 0 to 15 cover the distances less one from 0 to 255, one entry each, which is the first
    // half of DistanceCode that DistanceCodeOf reads directly.
    int Distance = 0;
    for (Code = 0; Code < 16; ++Code) {
        Tables.BaseDistance[Code] = static_cast<std::uint16_t>(Distance);
        for (int N = 0; N < (1 << ExtraDistance[Code]); ++N)
            Tables.DistanceCode[Distance++] = static_cast<std::uint8_t>(Code);
    }
    // From code 16 on, DistanceCodeOf looks a distance less one up by its value shifted right by
    // 7, so the count is kept in units of 128: 256 becomes 2, and the entries run from 256 + 2 to
    // 511.
    Distance >>= 7;
    for (; Code < Deflate::DistanceCodes; ++Code) {
        Tables.BaseDistance[Code] = static_cast<std::uint16_t>(Distance << 7);
        for (int N = 0; N < (1 << (ExtraDistance[Code] - 7)); ++N)
            Tables.DistanceCode[256 + Distance++] = static_cast<std::uint8_t>(Code);
    }

    // The fixed literal/length code lengths are 8 bits for 0-143, 9 for 144-255, 7 for 256-279 and
    // 8 for 280-287. With counts of 24, 152 and 112, GenCodes starts the 7-, 8- and 9-bit codes at
    // 0, 48 and 400.
    std::uint16_t LengthCount[Deflate::MaxBits + 1] = {};
    for (int N = 0; N < Deflate::LiteralLengthCodes + 2; ++N) {
        Tables.StaticLiteralLength[N] = N <= 143 ? 8 : N <= 255 ? 9 : N <= 279 ? 7 : 8;
        ++LengthCount[Tables.StaticLiteralLength[N]];
    }
    // The codes 286 and 287 make the static tree complete, as in zlib.
    GenCodes(Tables.StaticLiteralCode, Tables.StaticLiteralLength, Deflate::LiteralLengthCodes + 1, LengthCount);
    // Every static distance code has 5 bits, so the canonical code of N is N itself, only
    // reversed.
    for (int N = 0; N < Deflate::DistanceCodes; ++N) {
        Tables.StaticDistanceLength[N] = 5;
        Tables.StaticDistanceCode[N] = static_cast<std::uint16_t>(Reverse(static_cast<unsigned>(N), 5));
    }
    return Tables;
}

} // namespace

// Built on first use. A function-local static is initialised once, even when threads race to it.
const TDeflateTables& DeflateTables()
{
    static const TDeflateTables Tables = MakeTables();
    return Tables;
}

void TBlockTrees::Clear()
{
    // Only the frequencies are reset: BuildTree sets Len for every leaf and every node it adds.
    // BitLength's frequencies must start at zero because ScanTree only adds to them, and both
    // measures must start at zero because BuildTree and GenBitLengths add into them.
    std::memset(Literal.Freq, 0, sizeof Literal.Freq);
    std::memset(Distance.Freq, 0, sizeof Distance.Freq);
    std::memset(BitLength.Freq, 0, sizeof BitLength.Freq);
    Literal.Freq[Deflate::EndOfBlock] = 1;
    FOptLen = 0;
    FStaticLen = 0;
}

// The "smaller" macro: by frequency, then by depth.
bool TBlockTrees::Smaller(const THuffmanTree& Tree, int A, int B) const
{
    // On a full tie A counts as smaller. This zlib order decides which nodes merge first, and so
    // every code length.
    return Tree.Freq[A] < Tree.Freq[B] || (Tree.Freq[A] == Tree.Freq[B] && FDepth[A] <= FDepth[B]);
}

// pqdownheap.
void TBlockTrees::DownHeap(const THuffmanTree& Tree, int Node)
{
    const int Value = FHeap[Node];
    // The heap is 1-based: the children of Node are at 2 * Node and 2 * Node + 1. Value sinks
    // while its smaller child is smaller than it.
    int Child = Node << 1;
    while (Child <= FHeapLength) {
        if (Child < FHeapLength && Smaller(Tree, FHeap[Child + 1], FHeap[Child]))
            ++Child;
        if (Smaller(Tree, Value, FHeap[Child]))
            break;
        FHeap[Node] = FHeap[Child];
        Node = Child;
        Child <<= 1;
    }
    FHeap[Node] = Value;
}

// gen_bitlen, with its fix-up of the lengths past MaxLength.
void TBlockTrees::GenBitLengths(THuffmanTree& Tree, const TStatic& Static)
{
    const int MaxCode = Tree.MaxCode;
    int Overflow = 0;
    for (int Bits = 0; Bits <= Deflate::MaxBits; ++Bits)
        FLengthCount[Bits] = 0;

    // From FHeapMax up, FHeap lists the nodes root first, each after its parent, so the parent's
    // Len is set before the child adds one to it. Overflow counts inner nodes as well as leaves.
    Tree.Len[FHeap[FHeapMax]] = 0; // the root
    int Index = FHeapMax + 1;
    for (; Index < Deflate::HeapSize; ++Index) {
        const int N = FHeap[Index];
        int Bits = Tree.Len[Tree.Dad[N]] + 1;
        if (Bits > Static.MaxLength) {
            Bits = Static.MaxLength;
            ++Overflow;
        }
        Tree.Len[N] = static_cast<std::uint16_t>(Bits);
        if (N > MaxCode)
            continue; // not a leaf
        ++FLengthCount[Bits];
        const int ExtraBits = N >= Static.ExtraBase ? Static.Extra[N - Static.ExtraBase] : 0;
        const std::int64_t Freq = Tree.Freq[N];
        // Adds this leaf's cost at its length plus its extra bits. The static measure is kept only
        // for trees that have static lengths.
        FOptLen += Freq * (Bits + ExtraBits);
        if (Static.Lengths)
            FStaticLen += Freq * (Static.Lengths[N] + ExtraBits);
    }
    if (Overflow == 0)
        return;

    // Moves leaves down until the overflowing ones fit.
    do {
        // Each pass takes a leaf from the deepest length below MaxLength that has one and makes it
        // two leaves one bit longer. One leaf at MaxLength goes, which leaves the code space
        // whole.
        int Bits = Static.MaxLength - 1;
        while (FLengthCount[Bits] == 0)
            --Bits;
        --FLengthCount[Bits];
        FLengthCount[Bits + 1] = static_cast<std::uint16_t>(FLengthCount[Bits + 1] + 2);
        --FLengthCount[Static.MaxLength];
        Overflow -= 2;
    } while (Overflow > 0);

    // The lengths again, by increasing frequency, from the counts.
    for (int Bits = Static.MaxLength; Bits != 0; --Bits) {
        int N = FLengthCount[Bits];
        while (N != 0) {
            const int M = FHeap[--Index];
            if (M > MaxCode)
                continue;
            if (Tree.Len[M] != Bits) {
                FOptLen += (static_cast<std::int64_t>(Bits) - Tree.Len[M]) * Tree.Freq[M];
                Tree.Len[M] = static_cast<std::uint16_t>(Bits);
            }
            --N;
        }
    }
}

// build_tree.
void TBlockTrees::BuildTree(THuffmanTree& Tree, const TStatic& Static)
{
    int MaxCode = -1;
    FHeapLength = 0;
    FHeapMax = Deflate::HeapSize;
    for (int N = 0; N < Static.Elements; ++N) {
        if (Tree.Freq[N] != 0) {
            FHeap[++FHeapLength] = MaxCode = N;
            FDepth[N] = 0;
        } else {
            // Unused symbols get length 0, which GenCodes skips and ScanTree and SendTree send as
            // zeros.
            Tree.Len[N] = 0;
        }
    }
    // At least two codes, so that at least one bit is sent.
    while (FHeapLength < 2) {
        // Adds symbol 0, or the next ones while MaxCode < 2. Example: if only symbol 5 is used, 0
        // is added; an empty tree gets 0 and 1. Each added leaf has frequency 1 and, as one of two
        // leaves, will be charged 1 bit (its static length in the static measure), which is taken
        // off here ahead of time.
        const int Node = FHeap[++FHeapLength] = MaxCode < 2 ? ++MaxCode : 0;
        Tree.Freq[Node] = 1;
        FDepth[Node] = 0;
        --FOptLen;
        if (Static.Lengths)
            FStaticLen -= Static.Lengths[Node];
    }
    Tree.MaxCode = MaxCode;

    for (int N = FHeapLength / 2; N >= 1; --N)
        DownHeap(Tree, N);

    // New inner nodes are numbered from Elements up.
    int Node = Static.Elements;
    do {
        // pqremove
        const int N = FHeap[1];
        FHeap[1] = FHeap[FHeapLength--];
        DownHeap(Tree, 1);
        const int M = FHeap[1];

        // The two smallest nodes go to the top end of FHeap, so that region ends up ordered by
        // decreasing frequency, the order GenBitLengths walks.
        FHeap[--FHeapMax] = N;
        FHeap[--FHeapMax] = M;
        Tree.Freq[Node] = static_cast<std::uint16_t>(Tree.Freq[N] + Tree.Freq[M]);
        FDepth[Node] = static_cast<std::uint8_t>((FDepth[N] >= FDepth[M] ? FDepth[N] : FDepth[M]) + 1);
        Tree.Dad[N] = Tree.Dad[M] = static_cast<std::uint16_t>(Node);
        FHeap[1] = Node++;
        DownHeap(Tree, 1);
    } while (FHeapLength >= 2);
    FHeap[--FHeapMax] = FHeap[1];

    GenBitLengths(Tree, Static);
    // Uses the counts as they stand after the fix-up.
    GenCodes(Tree.Code, Tree.Len, MaxCode, FLengthCount);
}

// The code lengths of a tree as scan_tree and send_tree go through them:
// runs of one length, each sent as that many lengths, as the length (if the
// run before was another) and a repeat, or as a run of zeros, short or long.
enum class TRun { Each, Repeat, ShortZeros, LongZeros };

template <class TVisit>
void ForEachRun(const std::uint16_t* Len, int MaxCode, TVisit&& Visit)
{
    // Len[MaxCode + 1] is read as the end of the last run. ScanTree puts a guard there that equals
    // no length, and SendTree relies on ScanTree having run first.
    int PreviousLength = -1;
    int NextLength = Len[0];
    int Count = 0;
    int MaxCount = 7;
    int MinCount = 4;
    if (NextLength == 0) {
        MaxCount = 138;
        MinCount = 3;
    }
    for (int N = 0; N <= MaxCode; ++N) {
        const int Length = NextLength;
        NextLength = Len[N + 1];
        if (++Count < MaxCount && Length == NextLength)
            continue;
        // Example: lengths 3,5,5,5,5,5. The 3 becomes an Each run of one. The five 5s, which
        // follow another length, become a Repeat: 5 sent once, then code 16 for 4 more.
        const TRun Run = Count < MinCount ? TRun::Each
                         : Length != 0    ? TRun::Repeat
                         : Count <= 10    ? TRun::ShortZeros
                                          : TRun::LongZeros;
        Visit(Run, Length, Count, PreviousLength);
        Count = 0;
        PreviousLength = Length;
        if (NextLength == 0) {
            MaxCount = 138;
            MinCount = 3;
        } else if (Length == NextLength) {
            MaxCount = 6;
            MinCount = 3;
        } else {
            MaxCount = 7;
            MinCount = 4;
        }
    }
}

// scan_tree.
void TBlockTrees::ScanTree(THuffmanTree& Tree, int MaxCode)
{
    Tree.Len[MaxCode + 1] = 0xFFFF; // guard
    std::uint16_t* const Freq = BitLength.Freq;
    ForEachRun(Tree.Len, MaxCode, [&](TRun Run, int Length, int Count, int PreviousLength) {
        switch (Run) {
        case TRun::Each:
            // Each length of the run is sent alone, so each adds one.
            Freq[Length] = static_cast<std::uint16_t>(Freq[Length] + Count);
            break;
        case TRun::Repeat:
            // The first length of the run goes out alone when the run before was another length,
            // and the rest are repeated.
            if (Length != PreviousLength)
                ++Freq[Length];
            ++Freq[Repeat3To6];
            break;
        case TRun::ShortZeros:
            ++Freq[RepeatZero3To10];
            break;
        case TRun::LongZeros:
            ++Freq[RepeatZero11To138];
            break;
        }
    });
}

// send_tree.
void TBlockTrees::SendTree(TBitWriter& Out, const THuffmanTree& Tree, int MaxCode) const
{
    const auto Send = [&](int Code) { Out.Put(BitLength.Code[Code], BitLength.Len[Code]); };
    ForEachRun(Tree.Len, MaxCode, [&](TRun Run, int Length, int Count, int PreviousLength) {
        switch (Run) {
        case TRun::Each:
            do {
                Send(Length);
            } while (--Count != 0);
            break;
        case TRun::Repeat:
            if (Length != PreviousLength) {
                Send(Length);
                --Count;
            }
            Send(Repeat3To6);
            Out.Put(static_cast<std::uint32_t>(Count - 3), 2);
            break;
        case TRun::ShortZeros:
            Send(RepeatZero3To10);
            Out.Put(static_cast<std::uint32_t>(Count - 3), 3);
            break;
        case TRun::LongZeros:
            Send(RepeatZero11To138);
            Out.Put(static_cast<std::uint32_t>(Count - 11), 7);
            break;
        }
    });
}

// The trees of _tr_flush_block, and build_bl_tree.
void TBlockTrees::Build()
{
    const TDeflateTables& Tables = DeflateTables();
    // Literal/length codes from 257 on take length extra bits; distance codes take extra bits from
    // 0.
    BuildTree(Literal, {Tables.StaticLiteralLength, Tables.ExtraLengthBits, Deflate::Literals + 1,
                        Deflate::LiteralLengthCodes, Deflate::MaxBits});
    BuildTree(Distance,
              {Tables.StaticDistanceLength, Tables.ExtraDistanceBits, 0, Deflate::DistanceCodes, Deflate::MaxBits});

    // Fills BitLength.Freq, which the code length tree is then built from.
    ScanTree(Literal, Literal.MaxCode);
    ScanTree(Distance, Distance.MaxCode);
    BuildTree(BitLength, {nullptr, ExtraBitLengthBits, 0, Deflate::BitLengthCodes, Deflate::MaxBitLengthBits});
    // At least four code length codes are sent.
    for (FMaxBitLengthIndex = Deflate::BitLengthCodes - 1; FMaxBitLengthIndex >= 3; --FMaxBitLengthIndex)
        if (BitLength.Len[BitLengthOrder[FMaxBitLengthIndex]] != 0)
            break;
    // Adds 3 bits for each code length code's length, and 5 + 5 + 4 for the counts sent ahead of
    // them. Example: 13 codes sent cost 39 + 14 = 53 bits.
    FOptLen += 3 * (static_cast<std::int64_t>(FMaxBitLengthIndex) + 1) + 5 + 5 + 4;
}

// send_all_trees.
void TBlockTrees::SendTrees(TBitWriter& Out) const
{
    const int LiteralCodes = Literal.MaxCode + 1;
    const int DistanceCodes = Distance.MaxCode + 1;
    const int BitLengthCodes = FMaxBitLengthIndex + 1;
    // The counts are sent less their least values of 257, 1 and 4.
    Out.Put(static_cast<std::uint32_t>(LiteralCodes - 257), 5);
    Out.Put(static_cast<std::uint32_t>(DistanceCodes - 1), 5);
    Out.Put(static_cast<std::uint32_t>(BitLengthCodes - 4), 4);
    for (int Rank = 0; Rank < BitLengthCodes; ++Rank)
        Out.Put(BitLength.Len[BitLengthOrder[Rank]], 3);
    SendTree(Out, Literal, LiteralCodes - 1);
    SendTree(Out, Distance, DistanceCodes - 1);
}

} // namespace Zandorvik
