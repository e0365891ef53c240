// Deflate's bits, least significant first (zlib's send_bits and bi_windup),
// written into memory a piece of the stream at a time, and the stitching of
// such pieces, made apart, into one stream at any bit offset.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Zandorvik {

// Bits into a buffer the caller owns and sizes. A piece starts at bit 0 of
// its buffer, but where it lands in the stream is only known once the
// pieces before it are: its first byte alignment (a stored block's) is
// therefore kept as a mark, and the bits after it are laid out as from a
// byte boundary, which they are wherever the piece lands.
class TBitWriter {
public:
    // Buffer has room for every byte the piece will take.
    explicit TBitWriter(unsigned char* Buffer) : FBuffer(Buffer) {}

    // Count bits of Value, at most 32.
    void Put(std::uint32_t Value, unsigned Count)
    {
        FBits |= static_cast<std::uint64_t>(Value) << FCount;
        FCount += Count;
        if (FCount >= 32) {
            for (unsigned Byte = 0; Byte < 4; ++Byte)
                FBuffer[FFlushed + Byte] = static_cast<unsigned char>(FBits >> (8 * Byte));
            FFlushed += 4;
            FBits >>= 32;
            FCount -= 32;
        }
    }
    // Pads to a byte boundary (bi_windup); the first one of a piece is its mark.
    void Align();
    // Whole bytes, with nothing pending: a stored block's lengths and data.
    void PutBytes(const unsigned char* Bytes, std::size_t Count);

    // The bits written, in the buffer from its start (the last byte padded
    // with zeros), and where the first alignment was: the bits before it
    // land at the stream's offset, those after it from a byte boundary.
    std::uint64_t BitCount() const { return FFlushed * 8 + FCount; }
    bool Aligned() const { return FAligned; }
    std::uint64_t MarkBits() const { return FAligned ? FMark : BitCount(); }
    // Writes out what is pending; the buffer then holds every bit.
    void Flush();

private:
    void Spill();

    unsigned char* FBuffer;
    std::size_t FFlushed = 0; // whole bytes in the buffer
    std::uint64_t FBits = 0;
    unsigned FCount = 0;
    bool FAligned = false;
    std::uint64_t FMark = 0;
};

// A piece of the stream as a TBitWriter left it.
struct TBitPiece {
    unsigned char* Bytes = nullptr;
    std::uint64_t Bits = 0;
    std::uint64_t MarkBits = 0; // Bits when the piece has no alignment
    bool Aligned = false;
};

// Joins pieces end to end into whole bytes, handing them out as they are
// made. A piece's bytes are shifted in place.
class TBitStitch {
public:
    // Appends Piece at the current offset and hands the whole bytes that
    // are done to Out(Data, Length), which may be called several times.
    template <class TOut>
    void Append(const TBitPiece& Piece, TOut&& Out)
    {
        const std::size_t Done = ShiftIn(Piece.Bytes, Piece.MarkBits);
        if (Done > 0)
            Out(Piece.Bytes, Done);
        if (!Piece.Aligned)
            return;
        // The piece's alignment pads the byte under way; after it the bytes
        // are the stream's as they stand.
        if (FPendingCount > 0) {
            const unsigned char Byte = static_cast<unsigned char>(FPending);
            FPending = 0;
            FPendingCount = 0;
            Out(&Byte, 1);
        }
        const std::size_t From = static_cast<std::size_t>((Piece.MarkBits + 7) / 8);
        const std::size_t Whole = static_cast<std::size_t>(Piece.Bits / 8);
        if (Whole > From)
            Out(Piece.Bytes + From, Whole - From);
        FPendingCount = static_cast<unsigned>(Piece.Bits % 8);
        FPending = FPendingCount ? Piece.Bytes[Whole] & ((1u << FPendingCount) - 1) : 0;
    }

    // Pads the last byte (the end of the last block) and hands it out.
    template <class TOut>
    void Finish(TOut&& Out)
    {
        if (FPendingCount == 0)
            return;
        const unsigned char Byte = static_cast<unsigned char>(FPending);
        FPending = 0;
        FPendingCount = 0;
        Out(&Byte, 1);
    }

private:
    // Shifts the first Bits bits of Bytes up by the pending count, the
    // pending bits below them; returns how many bytes are then whole and
    // keeps the rest pending.
    std::size_t ShiftIn(unsigned char* Bytes, std::uint64_t Bits);

    unsigned FPending = 0;
    unsigned FPendingCount = 0;
};

} // namespace Zandorvik
