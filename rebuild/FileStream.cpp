#include "FileStream.h"

#include <algorithm>
#include <cstring>

namespace Zandorvik {

TFileStream::TFileStream(std::unique_ptr<TFileHandle> Handle)
    : File(std::move(Handle)), Buffer(BufferSize)
{
}

std::size_t TFileStream::Read(void* Target, std::size_t Count)
{
    if (Count == 0)
        return 0;
    const bool InBuffer = Pos >= BufferStart && Pos < BufferStart + static_cast<std::int64_t>(BufferLength);
    if (!InBuffer) {
        if (Count >= BufferSize) {
            const std::size_t Got = File->ReadAt(Pos, Target, Count);
            Pos += static_cast<std::int64_t>(Got);
            return Got;
        }
        BufferStart = Pos;
        BufferLength = File->ReadAt(Pos, Buffer.Data(), BufferSize);
        if (BufferLength == 0)
            return 0;
    }
    const std::size_t Offset = static_cast<std::size_t>(Pos - BufferStart);
    const std::size_t Part = std::min(Count, BufferLength - Offset);
    std::memcpy(Target, Buffer.Data() + Offset, Part);
    Pos += static_cast<std::int64_t>(Part);
    return Part;
}

std::size_t TFileStream::Write(const void* Source, std::size_t Count)
{
    BufferLength = 0; // whatever was read ahead may now be stale
    const std::size_t Put = File->WriteAt(Pos, Source, Count);
    Pos += static_cast<std::int64_t>(Put);
    return Put;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    const std::int64_t Base = Origin == TSeekOrigin::Beginning ? 0
                            : Origin == TSeekOrigin::Current   ? Pos
                                                               : File->Size();
    Pos = SeekTarget(Pos, Base, Offset);
    return Pos;
}

void TFileStream::Close()
{
    File->Close();
}

} // namespace Zandorvik
