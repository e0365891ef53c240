/*
 * Turns the partial virtual `Read` and `Write` into exact reads, writes and chunked copies, and
 * computes seek targets that never lie before the start or beyond 64 bits.
 */
#include "Stream.h"

#include "Failures.h"
#include "WorkingMemory.h"

#include <algorithm>

namespace Zandorvik {

std::int64_t SeekTarget(std::int64_t Current, std::int64_t Base, std::int64_t Offset)
{
    // Tested before adding, because the sum would overflow: a `Base` of INT64_MAX - 1 with an
    // `Offset` of 5 keeps `Current`.
    if (Offset > 0 && Base > INT64_MAX - Offset)
        return Current;
    const std::int64_t Target = Base + Offset;
    return Target < 0 ? Current : Target;
}

void TStream::ReadBuffer(void* Buffer, std::size_t Count)
{
    auto* Bytes = static_cast<unsigned char*>(Buffer);
    while (Count > 0) {
        const std::size_t Got = Read(Bytes, Count);
        // No progress means the stream has no more bytes, so looping again would spin forever.
        if (Got == 0)
            throw EReadError();
        Bytes += Got;
        Count -= Got;
    }
}

void TStream::WriteBuffer(const void* Buffer, std::size_t Count)
{
    const auto* Bytes = static_cast<const unsigned char*>(Buffer);
    while (Count > 0) {
        const std::size_t Put = Write(Bytes, Count);
        if (Put == 0)
            throw EWriteError();
        Bytes += Put;
        Count -= Put;
    }
}

void TStream::CopyFrom(TStream& Source, std::int64_t Count)
{
    if (Count < 0)
        throw EReadError();
    if (Count > 0)
        Source.CopyTo(*this, Count);
}

void TStream::CopyTo(TStream& Target, std::int64_t Count)
{
    if (Count < 0)
        throw EReadError();
    if (Count == 0)
        return;
    // The buffer is never larger than the copy: 300 bytes take 300, and 5 MiB take 1 MiB used five
    // times.
    TWorkingMemory Transfer(static_cast<std::size_t>(std::min<std::int64_t>(Count, TransferChunkSize)));
    while (Count > 0) {
        const std::size_t Part = static_cast<std::size_t>(std::min<std::int64_t>(Count, Transfer.Size()));
        ReadBuffer(Transfer.Data(), Part);
        Target.WriteBuffer(Transfer.Data(), Part);
        Count -= static_cast<std::int64_t>(Part);
    }
}

} // namespace Zandorvik
