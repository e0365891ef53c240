// The data of generated entries, made to look to deflate like a game's: some
// bytes it shrinks well, some it cannot shrink at all.
#pragma once

#include "Random.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZandorvikBench {

enum class TContent {
    Random,  // already compressed sound or images
    Sprite,  // palette-indexed rows, each mostly a copy of the one above
    Records, // 16-byte records of ids, coordinates and flags
    Text,    // dialogue: words from a small vocabulary
};

// Picks a content with the given weights, in the order of TContent.
TContent PickContent(TRandom& Random, const unsigned (&Weights)[4]);

// The bytes of one entry's data, made a chunk at a time.
class TDataMaker {
public:
    TDataMaker(TContent Content, TRandom& Random);

    void Fill(unsigned char* Out, std::size_t Count);

private:
    void FillRandom(unsigned char* Out, std::size_t Count);
    void FillSprite(unsigned char* Out, std::size_t Count);
    void FillRecords(unsigned char* Out, std::size_t Count);
    void FillText(unsigned char* Out, std::size_t Count);

    TContent FContent;
    TRandom& FRandom;
    std::vector<unsigned char> FRow;
    std::size_t FColumn = 0;
    unsigned char FRecord[16] = {};
    std::size_t FRecordAt = sizeof FRecord;
    std::uint32_t FRecordId = 0;
    const char* FWord = nullptr;
};

} // namespace ZandorvikBench
