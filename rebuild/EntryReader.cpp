/*
 * Reads one fixed-length header at a time into a buffer sized for the longer kind, and decodes its
 * leading and trailing little-endian 32-bit lengths from that buffer. RecordLength, DataLength and
 * Next all use the header last read, so ReadHeader must come first.
 */
#include "EntryReader.h"

#include "LittleEndian.h"

#include <cassert>

namespace Zandorvik {

TEntryReader::TEntryReader(TStream& Container, const TContainerKind& Kind)
    : FContainer(Container), FHeaderLength(static_cast<std::size_t>(Kind.HeaderLength))
{
    assert(FHeaderLength >= 8 && FHeaderLength <= MaxHeaderLength);
}

void TEntryReader::ReadHeader(std::int64_t Start)
{
    FContainer.Seek(Start, TSeekOrigin::Beginning);
    FContainer.ReadBuffer(FHeader, FHeaderLength);
}

std::int32_t TEntryReader::RecordLength() const
{
    return ReadInt32LE(FHeader);
}

std::int32_t TEntryReader::DataLength() const
{
    return ReadInt32LE(FHeader + FHeaderLength - 4);
}

std::int64_t TEntryReader::Next(std::int64_t Start) const
{
    const std::int64_t Target = Start + RecordLength();
    // With Start 24 and a record length of -40, Target is -16, which is refused: the walk gets 24
    // back.
    return Target >= 0 ? Target : Start;
}

} // namespace Zandorvik
