/*
 * Generates deflate test data of four kinds from one shared TRandom: PickContent chooses a kind by
 * weight, and a TDataMaker for that kind emits its bytes over any number of Fill calls. It keeps
 * its row, record or word position between calls, so output made in chunks equals one long run.
 */
#include "EntryData.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace ZandorvikBench {

TContent PickContent(TRandom& Random, const unsigned (&Weights)[4])
{
    // Walks the weights as adjacent ranges: with {35, 30, 20, 15}, a pick of 70 passes Random (70
    // - 35 = 35) and Sprite (35 - 30 = 5), then 5 < 20 gives Records.
    std::uint32_t Pick = Random.Below(Weights[0] + Weights[1] + Weights[2] + Weights[3]);
    for (int Kind = 0; Kind < 4; ++Kind) {
        if (Pick < Weights[Kind])
            return static_cast<TContent>(Kind);
        Pick -= Weights[Kind];
    }
    return TContent::Random;
}

TDataMaker::TDataMaker(TContent Content, TRandom& Random) : FContent(Content), FRandom(Random)
{
    if (FContent != TContent::Sprite)
        return;
    // A first row of runs of one colour; later rows change a few pixels of it,
    // so that deflate finds matches at the row's distance.
    FRow.resize(8 + FRandom.Below(505));
    for (std::size_t At = 0; At < FRow.size();) {
        const unsigned char Colour = static_cast<unsigned char>(FRandom.Below(4) == 0 ? 0 : FRandom.Below(256));
        for (std::uint32_t Run = 1 + FRandom.Below(24); Run > 0 && At < FRow.size(); --Run)
            FRow[At++] = Colour;
    }
}

void TDataMaker::Fill(unsigned char* Out, std::size_t Count)
{
    switch (FContent) {
    case TContent::Random:
        FillRandom(Out, Count);
        break;
    case TContent::Sprite:
        FillSprite(Out, Count);
        break;
    case TContent::Records:
        FillRecords(Out, Count);
        break;
    case TContent::Text:
        FillText(Out, Count);
        break;
    }
}

void TDataMaker::FillRandom(unsigned char* Out, std::size_t Count)
{
    while (Count > 0) {
        const std::uint64_t Word = FRandom.Next();
        const std::size_t Part = std::min<std::size_t>(Count, sizeof Word);
        // The last word may be copied only in part, so any Count works; bytes come out in the
        // host's byte order.
        std::memcpy(Out, &Word, Part);
        Out += Part;
        Count -= Part;
    }
}

void TDataMaker::FillSprite(unsigned char* Out, std::size_t Count)
{
    for (std::size_t I = 0; I < Count; ++I) {
        // The first row goes out as built; each later row rewrites about one pixel in 32 of the
        // previous row in place.
        if (FColumn == FRow.size()) {
            FColumn = 0;
            for (unsigned char& Pixel : FRow)
                if (FRandom.Below(32) == 0)
                    Pixel = static_cast<unsigned char>(FRandom.Below(256));
        }
        Out[I] = FRow[FColumn++];
    }
}

void TDataMaker::FillRecords(unsigned char* Out, std::size_t Count)
{
    for (std::size_t I = 0; I < Count; ++I) {
        // FRecordAt starts at 16, so the first byte builds record 1. For id 65 the second word is
        // 1 << 16 | 1.
        if (FRecordAt == sizeof FRecord) {
            FRecordAt = 0;
            ++FRecordId;
            Zandorvik::WriteUInt32LE(FRecord, FRecordId);
            Zandorvik::WriteUInt32LE(FRecord + 4, (FRecordId % 64) << 16 | (FRecordId / 64 % 64));
            Zandorvik::WriteUInt32LE(FRecord + 8, 1u << FRandom.Below(4));
            Zandorvik::WriteUInt32LE(FRecord + 12, FRandom.Below(1000));
        }
        Out[I] = FRecord[FRecordAt++];
    }
}

void TDataMaker::FillText(unsigned char* Out, std::size_t Count)
{
    static const char* const Words[] = {
        "the",  "guard", "gate",   "north",  "you",    "must",   "find",   "key",     "of",   "tower",
        "and",  "speak", "to",     "elder",  "before", "night",  "falls",  "village", "is",   "quiet",
        "gold", "sword", "shield", "potion", "heals",  "twenty", "points", "return",  "when", "ready",
    };
    for (std::size_t I = 0; I < Count; ++I) {
        // A null FWord means pick a word; a finished one means emit one separator, a newline one
        // time in twelve, and pick on the next byte.
        if (!FWord || !*FWord) {
            if (FWord) {
                Out[I] = FRandom.Below(12) == 0 ? '\n' : ' ';
                FWord = nullptr;
                continue;
            }
            FWord = Words[FRandom.Below(sizeof Words / sizeof Words[0])];
        }
        Out[I] = static_cast<unsigned char>(*FWord++);
    }
}

} // namespace ZandorvikBench
