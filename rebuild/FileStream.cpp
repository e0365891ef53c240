#include "FileStream.h"

#include "Failures.h"

#include <algorithm>
#include <cstring>

namespace Zandorvik {

TFileStream::TFileStream(std::unique_ptr<TFileHandle>&& Handle) : FFile(std::move(Handle)) {}

unsigned char* TFileStream::Buffer()
{
    if (!FBuffer) {
        const std::int64_t Wanted = (FFile->Size() + SmallFillSize - 1) / SmallFillSize * SmallFillSize;
        FBuffer.emplace(static_cast<std::size_t>(
            std::clamp<std::int64_t>(Wanted, SmallFillSize, static_cast<std::int64_t>(BufferSize))));
    }
    return FBuffer->Data();
}

std::size_t TFileStream::Buffered() const
{
    const bool InBuffer = FPos >= FBufferStart && FPos < FBufferStart + static_cast<std::int64_t>(FBufferLength);
    return InBuffer ? FBufferLength - static_cast<std::size_t>(FPos - FBufferStart) : 0;
}

std::size_t TFileStream::Fill()
{
    if (const std::size_t Held = Buffered())
        return Held;
    // Reading on from where the buffer ends wants it whole; a header far from
    // it, in a chain that jumps about the file, wants a page, so that each
    // costs a small read and not a whole buffer. Once the chain has jumped
    // often, every header comes from a cache of pages: no read at all where
    // its page is held already. Long data goes past both, straight to its
    // target (CopyTo).
    const std::int64_t BufferEnd = FBufferStart + static_cast<std::int64_t>(FBufferLength);
    const bool Onward = FPos >= BufferEnd && FPos - BufferEnd < static_cast<std::int64_t>(SmallFillSize);
    if (!Onward && !FPages && ++FFarFills > FarFillsBeforeCache)
        FPages = std::make_unique<TPageCache>(*FFile, FFile->Size(), PageCacheSize);
    if (FPages) {
        const TPageCache::TPage Page = FPages->PageAt(FPos);
        FHeld = Page.Data;
        FBufferStart = Page.Start;
        FBufferLength = Page.Length;
        FFillSize = BufferSize;
        return Buffered();
    }
    FHeld = Buffer();
    FBufferStart = FPos;
    FBufferLength = FFile->ReadAt(FPos, Buffer(), std::min(Onward ? FFillSize : SmallFillSize, FBuffer->Size()));
    // Served from the buffer alone, the walk wants it whole again.
    FFillSize = BufferSize;
    return FBufferLength;
}

std::size_t TFileStream::Read(void* Target, std::size_t Count)
{
    if (Count == 0)
        return 0;
    if (Buffered() == 0 && Count >= BufferSize) {
        const std::size_t Got = FFile->ReadAt(FPos, Target, Count);
        FPos += static_cast<std::int64_t>(Got);
        return Got;
    }
    const std::size_t Part = std::min(Count, Fill());
    if (Part == 0)
        return 0;
    std::memcpy(Target, FHeld + (FPos - FBufferStart), Part);
    FPos += static_cast<std::int64_t>(Part);
    return Part;
}

void TFileStream::CopyTo(TStream& Target, std::int64_t Count)
{
    if (Count < 0)
        throw EReadError();
    while (Count > 0) {
        // What the buffer holds goes from there; the rest is read straight
        // into the target's memory where it has some, and the next fill of
        // the buffer is kept small, as it will mostly serve a header.
        const TWriteRoom Room =
            Buffered() == 0
                ? Target.WriteRoom(static_cast<std::size_t>(std::min<std::int64_t>(Count, TransferChunkSize)))
                : TWriteRoom{};
        if (Room.Data) {
            const std::size_t Got = FFile->ReadAt(FPos, Room.Data, Room.Size);
            if (Got == 0)
                throw EReadError();
            Target.CommitRoom(Got);
            FPos += static_cast<std::int64_t>(Got);
            Count -= static_cast<std::int64_t>(Got);
            FFillSize = SmallFillSize;
            continue;
        }
        const std::size_t Part = static_cast<std::size_t>(std::min<std::int64_t>(Count, Fill()));
        if (Part == 0)
            throw EReadError();
        Target.WriteBuffer(FHeld + (FPos - FBufferStart), Part);
        FPos += static_cast<std::int64_t>(Part);
        Count -= static_cast<std::int64_t>(Part);
    }
}

std::size_t TFileStream::Write(const void* Source, std::size_t Count)
{
    // Whatever was read ahead may now be stale.
    FBufferLength = 0;
    FPages.reset();
    const std::size_t Put = FFile->WriteAt(FPos, Source, Count);
    FPos += static_cast<std::int64_t>(Put);
    return Put;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    const std::int64_t Base = Origin == TSeekOrigin::Beginning ? 0
                              : Origin == TSeekOrigin::Current ? FPos
                                                               : FFile->Size();
    FPos = SeekTarget(FPos, Base, Offset);
    return FPos;
}

void TFileStream::Close()
{
    FFile->Close();
}

} // namespace Zandorvik
