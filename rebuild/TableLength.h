// The most bytes a .tbl can describe.
#pragma once

#include <cstdint>

namespace Zandorvik {

// Both lengths of a .tbl's header are read back as signed 32-bit values, so
// neither the packed table nor its zlib stream may pass this. Passing it
// fails as a buffer that cannot grow does.
constexpr std::int64_t MaxTableLength = 2147483647;

} // namespace Zandorvik
