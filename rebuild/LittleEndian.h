// 32-bit little-endian integers as the container and the .tbl store them.
#pragma once

#include <cstdint>

namespace Zandorvik {

// Assembles the four bytes least significant first as an unsigned value, so the shifts cannot
// overflow; the cast then turns a set top bit negative, e.g. bytes 01 00 00 80 give 0x80000001.
inline std::int32_t ReadInt32LE(const unsigned char* Bytes)
{
    const std::uint32_t Value = std::uint32_t(Bytes[0]) | std::uint32_t(Bytes[1]) << 8 | std::uint32_t(Bytes[2]) << 16 |
                                std::uint32_t(Bytes[3]) << 24;
    return static_cast<std::int32_t>(Value);
}

// Stores Value least significant byte first, the inverse of ReadInt32LE; each cast keeps only the
// low eight bits of the shifted value.
inline void WriteUInt32LE(unsigned char* Bytes, std::uint32_t Value)
{
    Bytes[0] = static_cast<unsigned char>(Value);
    Bytes[1] = static_cast<unsigned char>(Value >> 8);
    Bytes[2] = static_cast<unsigned char>(Value >> 16);
    Bytes[3] = static_cast<unsigned char>(Value >> 24);
}

} // namespace Zandorvik
