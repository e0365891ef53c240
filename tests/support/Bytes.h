// Bytes as the tests build and compare them, and the little-endian integers
// the container and the .tbl store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace ZandorvikTest {

using TBytes = std::vector<unsigned char>;

TBytes Text(const std::string& Chars);
TBytes Int32LE(std::int32_t Value);
// The 32-bit little-endian value at Bytes[At]; the caller keeps At + 4 inside.
std::uint32_t UInt32LE(const TBytes& Bytes, std::size_t At);
TBytes Concat(std::initializer_list<TBytes> Parts);
TBytes Repeat(const TBytes& Part, int Times);
// Bytes that no walk should copy.
TBytes Filler(std::size_t Count, unsigned char Value = 0xEE);
// Count bytes First, First + 1, ... (wrapping), easy to tell apart in a dump.
TBytes Sequence(std::size_t Count, unsigned char First);

} // namespace ZandorvikTest
