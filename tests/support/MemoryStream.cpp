#include "MemoryStream.h"

#include "Failures.h"

#include <algorithm>
#include <cstring>

namespace Zandorvik {

namespace {
constexpr std::int64_t MinCapacity = 64 * 1024;
}

std::size_t TMemoryStream::Read(void* Buffer, std::size_t Count)
{
    if (Pos >= Length || Count == 0)
        return 0;
    const std::size_t Part = static_cast<std::size_t>(std::min<std::int64_t>(Count, Length - Pos));
    std::memcpy(Buffer, Data.get() + Pos, Part);
    Pos += static_cast<std::int64_t>(Part);
    return Part;
}

std::size_t TMemoryStream::Write(const void* Buffer, std::size_t Count)
{
    if (Count == 0)
        return 0;
    if (Pos > SizeLimit || Count > static_cast<std::uint64_t>(SizeLimit - Pos))
        throw EOutOfMemory(MemoryStreamExpandMessage);
    std::memcpy(ExtendTo(Pos + static_cast<std::int64_t>(Count)), Buffer, Count);
    Pos += static_cast<std::int64_t>(Count);
    return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    const std::int64_t Base = Origin == TSeekOrigin::Beginning ? 0 : Origin == TSeekOrigin::Current ? Pos : Length;
    Pos = SeekTarget(Pos, Base, Offset);
    return Pos;
}

void TMemoryStream::CopyFrom(TStream& Source, std::int64_t Count)
{
    if (Count < 0)
        throw EReadError();
    while (Count > 0) {
        const std::int64_t Part = std::min<std::int64_t>(Count, TransferChunkSize);
        if (Part > SizeLimit - Pos)
            throw EOutOfMemory(MemoryStreamExpandMessage);
        // On a short read the bytes past the position are left undefined; the
        // caller discards a buffer whose filling failed.
        Source.ReadBuffer(ExtendTo(Pos + Part), static_cast<std::size_t>(Part));
        Pos += Part;
        Count -= Part;
    }
}

void TMemoryStream::CopyTo(TStream& Target, std::int64_t Count)
{
    if (Count < 0 || Count > Length - Pos)
        throw EReadError();
    while (Count > 0) {
        const std::int64_t Part = std::min<std::int64_t>(Count, TransferChunkSize);
        Target.WriteBuffer(Data.get() + Pos, static_cast<std::size_t>(Part));
        Pos += Part;
        Count -= Part;
    }
}

unsigned char* TMemoryStream::ExtendTo(std::int64_t End)
{
    if (End > Length) {
        Grow(End);
        CloseGap();
        Length = End;
    }
    return Data.get() + Pos;
}

void TMemoryStream::CloseGap()
{
    if (Pos > Length) {
        std::memset(Data.get() + Length, 0, static_cast<std::size_t>(Pos - Length));
        Length = Pos;
    }
}

void TMemoryStream::Grow(std::int64_t NewLength)
{
    if (NewLength <= Capacity)
        return;
    if (NewLength > SizeLimit)
        throw EOutOfMemory(MemoryStreamExpandMessage);
    // Doubling keeps appends amortised constant; the pages past the length are
    // never touched, so they cost address space, not memory.
    std::int64_t Wanted = std::max({NewLength, Capacity * 2, MinCapacity});
    Wanted = std::min(Wanted, SizeLimit);
    // When the system has not that much, it fails at once: retrying for
    // less on every append would cost a failed call per append.
    void* Block = std::realloc(Data.get(), static_cast<std::size_t>(Wanted));
    if (!Block)
        throw EOutOfMemory(MemoryStreamExpandMessage);
    Data.release();
    Data.reset(static_cast<unsigned char*>(Block));
    Capacity = Wanted;
}

} // namespace Zandorvik
