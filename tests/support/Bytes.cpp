/*
 * Builds and reads the byte vectors the tests use. Text is copied byte for byte. 32-bit integers
 * are written and read low byte first. Vectors are joined, repeated, filled with one value or
 * counted up.
 */
#include "Bytes.h"

namespace ZandorvikTest {

TBytes Text(const std::string& Chars)
{
    return TBytes(Chars.begin(), Chars.end());
}

TBytes Int32LE(std::int32_t Value)
{
    // The cast to unsigned keeps the shifts defined for negative values, so -3 is written as FD FF
    // FF FF.
    const auto Bits = static_cast<std::uint32_t>(Value);
    return {static_cast<unsigned char>(Bits), static_cast<unsigned char>(Bits >> 8),
            static_cast<unsigned char>(Bits >> 16), static_cast<unsigned char>(Bits >> 24)};
}

std::uint32_t UInt32LE(const TBytes& Bytes, std::size_t At)
{
    return std::uint32_t(Bytes[At]) | std::uint32_t(Bytes[At + 1]) << 8 | std::uint32_t(Bytes[At + 2]) << 16 |
           std::uint32_t(Bytes[At + 3]) << 24;
}

TBytes Concat(std::initializer_list<TBytes> Parts)
{
    TBytes All;
    for (const TBytes& Part : Parts)
        All.insert(All.end(), Part.begin(), Part.end());
    return All;
}

TBytes Repeat(const TBytes& Part, int Times)
{
    TBytes All;
    // When Times is zero or negative, the loop does not run and the result is empty.
    for (int Copy = 0; Copy < Times; ++Copy)
        All.insert(All.end(), Part.begin(), Part.end());
    return All;
}

TBytes Filler(std::size_t Count, unsigned char Value)
{
    return TBytes(Count, Value);
}

TBytes Sequence(std::size_t Count, unsigned char First)
{
    TBytes Bytes(Count);
    for (std::size_t At = 0; At < Count; ++At)
        Bytes[At] = static_cast<unsigned char>(First + At);
    return Bytes;
}

} // namespace ZandorvikTest
