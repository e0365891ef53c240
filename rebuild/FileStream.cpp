#include "FileStream.h"

#include "Failures.h"

#include <algorithm>
#include <cstring>

namespace Zandorvik {

TFileStream::TFileStream(std::unique_ptr<TFileHandle>&& Handle)
    : FBuffer(BufferSize), FFile(std::move(Handle))
{
}

std::size_t TFileStream::Fill()
{
    const bool InBuffer = FPos >= FBufferStart && FPos < FBufferStart + static_cast<std::int64_t>(FBufferLength);
    if (!InBuffer) {
        FBufferStart = FPos;
        FBufferLength = FFile->ReadAt(FPos, FBuffer.Data(), BufferSize);
        if (FBufferLength == 0)
            return 0;
    }
    return FBufferLength - static_cast<std::size_t>(FPos - FBufferStart);
}

std::size_t TFileStream::Read(void* Target, std::size_t Count)
{
    if (Count == 0)
        return 0;
    const bool InBuffer = FPos >= FBufferStart && FPos < FBufferStart + static_cast<std::int64_t>(FBufferLength);
    if (!InBuffer && Count >= BufferSize) {
        const std::size_t Got = FFile->ReadAt(FPos, Target, Count);
        FPos += static_cast<std::int64_t>(Got);
        return Got;
    }
    const std::size_t Part = std::min(Count, Fill());
    if (Part == 0)
        return 0;
    std::memcpy(Target, FBuffer.Data() + (FPos - FBufferStart), Part);
    FPos += static_cast<std::int64_t>(Part);
    return Part;
}

void TFileStream::CopyTo(TStream& Target, std::int64_t Count)
{
    if (Count < 0)
        throw EReadError();
    while (Count > 0) {
        const std::size_t Part = static_cast<std::size_t>(std::min<std::int64_t>(Count, Fill()));
        if (Part == 0)
            throw EReadError();
        Target.WriteBuffer(FBuffer.Data() + (FPos - FBufferStart), Part);
        FPos += static_cast<std::int64_t>(Part);
        Count -= static_cast<std::int64_t>(Part);
    }
}

std::size_t TFileStream::Write(const void* Source, std::size_t Count)
{
    FBufferLength = 0; // whatever was read ahead may now be stale
    const std::size_t Put = FFile->WriteAt(FPos, Source, Count);
    FPos += static_cast<std::int64_t>(Put);
    return Put;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    const std::int64_t Base = Origin == TSeekOrigin::Beginning ? 0
                            : Origin == TSeekOrigin::Current   ? FPos
                                                               : FFile->Size();
    FPos = SeekTarget(FPos, Base, Offset);
    return FPos;
}

void TFileStream::Close()
{
    FFile->Close();
}

} // namespace Zandorvik
