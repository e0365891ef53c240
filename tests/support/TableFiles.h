// An independent reading of .tbl files: the 8-byte header and zlib's own
// inflate of the stream behind it.
#pragma once

#include "Bytes.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace ZandorvikTest {

// What Stream inflates to when it is exactly one complete zlib stream that
// inflates to at most Limit bytes; none otherwise.
std::optional<TBytes> TryInflate(const unsigned char* Stream, std::size_t Size,
                                 std::size_t Limit = std::numeric_limits<std::size_t>::max());
// The same for a whole stream; raises ESupportError when it is not one.
TBytes Inflate(const TBytes& Stream);

struct TTableFile {
    std::uint32_t CompressedLength;
    std::uint32_t PackedLength;
    TBytes Stream;
};
// Raises ESupportError for a file shorter than the header.
TTableFile SplitTableFile(const TBytes& File);

// The packed table a .tbl holds, after checking that its header agrees with
// its stream; raises ESupportError when it does not.
TBytes ReadTableFile(const std::string& Path);

} // namespace ZandorvikTest
