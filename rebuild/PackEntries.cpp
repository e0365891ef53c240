#include "PackEntries.h"

#include "LittleEndian.h"

namespace Zandorvik {

void PackEntries(TStream& Container, const TContainerKind& Kind, TMemoryStream& Packed)
{
    Container.Seek(-4, TSeekOrigin::End);
    unsigned char CountBytes[4];
    Container.ReadBuffer(CountBytes, sizeof CountBytes);
    Packed.WriteBuffer(CountBytes, sizeof CountBytes);

    const std::int32_t Count = ReadInt32LE(CountBytes);
    std::int64_t EntryStart = Container.Seek(4, TSeekOrigin::Beginning);
    for (std::int32_t Entry = 0; Entry < Count; ++Entry) {
        Container.Seek(EntryStart, TSeekOrigin::Beginning);
        // The record length is the header's first field and the data length its
        // last: both are read back from the copy just appended.
        const std::int64_t HeaderAt = Packed.Position();
        Packed.CopyFrom(Container, Kind.HeaderLength);
        const unsigned char* Header = Packed.Memory() + HeaderAt;
        const std::int32_t RecordLength = ReadInt32LE(Header);
        const std::int32_t DataLength = ReadInt32LE(Header + Kind.HeaderLength - 4);
        Packed.CopyFrom(Container, DataLength);
        // A record length that leads before the start of the file is refused
        // like any such seek: the walk stays on this entry and reads it again.
        if (EntryStart + RecordLength >= 0)
            EntryStart += RecordLength;
    }
}

} // namespace Zandorvik
