/*
 * Moves a TBitWriter's accumulated bits into its buffer a byte at a time, and shifts a finished
 * piece's bytes in place by the bits a TBitStitch still holds pending, so that pieces written from
 * bit 0 join at any bit offset.
 */
#include "DeflateBits.h"

#include <cstring>

namespace Zandorvik {

void TBitWriter::Spill()
{
    while (FCount >= 8) {
        FBuffer[FFlushed++] = static_cast<unsigned char>(FBits);
        FBits >>= 8;
        FCount -= 8;
    }
}

void TBitWriter::Align()
{
    Spill();
    if (!FAligned) {
        // The mark is taken after Spill but before padding, so it counts the bits before the pad;
        // the stitcher resumes the piece at the next byte boundary after it.
        FAligned = true;
        FMark = BitCount();
    }
    if (FCount > 0) {
        FBuffer[FFlushed++] = static_cast<unsigned char>(FBits);
        FBits = 0;
        FCount = 0;
    }
}

void TBitWriter::PutBytes(const unsigned char* Bytes, std::size_t Count)
{
    std::memcpy(FBuffer + FFlushed, Bytes, Count);
    FFlushed += Count;
}

void TBitWriter::Flush()
{
    Spill();
    // The partial byte is stored without advancing FFlushed, so BitCount still counts only its
    // FCount bits.
    if (FCount > 0)
        FBuffer[FFlushed] = static_cast<unsigned char>(FBits);
}

std::size_t TBitStitch::ShiftIn(unsigned char* Bytes, std::uint64_t Bits)
{
    const std::size_t Length = static_cast<std::size_t>((Bits + 7) / 8);
    const unsigned Shift = FPendingCount;
    const std::uint64_t Total = Bits + Shift;
    const std::size_t Whole = static_cast<std::size_t>(Total / 8);
    unsigned Carry = FPending;
    if (Shift == 0) {
        Carry = Length > Whole ? Bytes[Whole] : 0;
    } else {
        std::size_t At = 0;
        // Eight bytes at a time: each word carries its top Shift bits into the next, and since
        // Shift is 1 to 7, neither shift reaches 64.
        for (; At + 8 <= Length; At += 8) {
            std::uint64_t Word = 0;
            for (unsigned Byte = 0; Byte < 8; ++Byte)
                Word |= static_cast<std::uint64_t>(Bytes[At + Byte]) << (8 * Byte);
            const std::uint64_t Shifted = Word << Shift | Carry;
            Carry = static_cast<unsigned>(Word >> (64 - Shift));
            for (unsigned Byte = 0; Byte < 8; ++Byte)
                Bytes[At + Byte] = static_cast<unsigned char>(Shifted >> (8 * Byte));
        }
        for (; At < Length; ++At) {
            const unsigned Byte = Bytes[At];
            Bytes[At] = static_cast<unsigned char>(Byte << Shift | Carry);
            Carry = Byte >> (8 - Shift);
        }
        // With 5 bits pending and Bits 12, Total is 17 and Whole 2 equals Length, so the one bit
        // left over is the carry out of the last byte; with 2 pending and Bits 3, Whole is 0 and
        // the shifted byte 0 holds all 5.
        if (Whole < Length)
            Carry = Bytes[Whole];
    }
    FPendingCount = static_cast<unsigned>(Total % 8);
    // The mask drops bits above the pending count, such as padding carried up from the last byte.
    FPending = FPendingCount ? Carry & ((1u << FPendingCount) - 1) : 0;
    return Whole;
}

} // namespace Zandorvik
