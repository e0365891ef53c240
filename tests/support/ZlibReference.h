// zlib's own deflate of a whole input in one call, at the settings of the
// .tbl (level 1, window 15, memory level 8): the bytes every compression of
// the program must equal.
#pragma once

#include "Bytes.h"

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

} // namespace ZandorvikTest
