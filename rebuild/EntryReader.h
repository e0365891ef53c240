// One entry of a container's chain, read as the walk and its look-ahead both
// read it: the header at a start, its two length fields, and where it leads.
#pragma once

#include "ContainerKind.h"
#include "Stream.h"

#include <cstddef>
#include <cstdint>

namespace Zandorvik {

class TEntryReader {
public:
    static constexpr std::size_t MaxHeaderLength = 56;

    TEntryReader(TStream& Container, const TContainerKind& Kind);

    // Reads the header of the entry at Start, leaving the container's
    // position just after it, where the entry's data begins. EReadError when
    // the header does not lie wholly inside the file.
    void ReadHeader(std::int64_t Start);

    // The header last read, its length, and its two fields: the record
    // length is its first 4 bytes, the data length its last 4.
    const unsigned char* Header() const { return FHeader; }
    std::size_t HeaderLength() const { return FHeaderLength; }
    std::int32_t RecordLength() const;
    std::int32_t DataLength() const;

    // Where the entry at Start leads. A record length that leads before the
    // start of the file is refused as any such seek is: the walk stays on
    // the entry and reads it again.
    std::int64_t Next(std::int64_t Start) const;

    TStream& Container() { return FContainer; }

private:
    TStream& FContainer;
    std::size_t FHeaderLength;
    unsigned char FHeader[MaxHeaderLength];
};

} // namespace Zandorvik
