// The two streams the tests, the fuzzer and the benchmark hold against each
// other: zlib's own deflate of a whole input in one call, at the settings
// of the .tbl (level 1, window 15, memory level 8), and the exact parallel
// deflate's of the same input, given to it as the compressing writer does.
#pragma once

#include "Bytes.h"
#include "ExactDeflate.h"

#include <cstddef>

#include <zlib.h>

namespace ZandorvikTest {

// Strategy Z_HUFFMAN_ONLY gives blocks of literals alone, whose trees are
// the literals' frequencies. Raises ESupportError when zlib refuses.
TBytes ZlibDeflate(const unsigned char* Data, std::size_t Size, int Strategy = Z_DEFAULT_STRATEGY);
inline TBytes ZlibDeflate(const TBytes& Data)
{
    return ZlibDeflate(Data.data(), Data.size());
}

// Gives Data to Engine an area at a time and returns the stream.
TBytes ExactDeflate(Zandorvik::TExactDeflate& Engine, const unsigned char* Data, std::size_t Size);
inline TBytes ExactDeflate(Zandorvik::TExactDeflate& Engine, const TBytes& Data)
{
    return ExactDeflate(Engine, Data.data(), Data.size());
}

} // namespace ZandorvikTest
