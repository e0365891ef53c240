/*
 * Lays out test containers byte by byte and gives the packed tables a reader should produce from
 * them. A container is a 4-byte magic, then entries, then a 4-byte count at the end. Each entry is
 * a header that starts with R and ends with L, followed by L bytes of data. Header, Entry and
 * Container build files piece by piece, and MakeContainer builds a file together with its table.
 * WalkPlainly works out a table on its own by following each R from offset 4, so the two ways can
 * be held against each other.
 */
#include "Containers.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace ZandorvikTest {

namespace {

// Every entry header: R at its start, L at its end, what lies between them
// copied by a walk and never read.
TBytes Framed(std::int32_t RecordLength, const TBytes& Between, std::int32_t DataLength)
{
    return Concat({Int32LE(RecordLength), Between, Int32LE(DataLength)});
}

} // namespace

TBytes Header(int HeaderLength, std::int32_t RecordLength, std::int32_t DataLength, unsigned char Seed)
{
    return Framed(RecordLength, Sequence(static_cast<std::size_t>(HeaderLength - 8), Seed), DataLength);
}

TBytes HeaderOfFields(int HeaderLength, std::int32_t RecordLength, const std::vector<std::int32_t>& Fields,
                      std::int32_t DataLength)
{
    // With F, Room is 20, so five fields fit. A sixth is dropped, and fewer than five are padded
    // with zeros by the resize below.
    const auto Room = static_cast<std::size_t>(HeaderLength - 8);
    TBytes Between;
    for (const std::int32_t Field : Fields) {
        if (Between.size() + 4 > Room)
            break;
        const TBytes Value = Int32LE(Field);
        Between.insert(Between.end(), Value.begin(), Value.end());
    }
    Between.resize(Room, 0);
    return Framed(RecordLength, Between, DataLength);
}

TBytes EntryWithRecordLength(int HeaderLength, std::int32_t RecordLength, const TBytes& Data, unsigned char Seed)
{
    return Concat({Header(HeaderLength, RecordLength, static_cast<std::int32_t>(Data.size()), Seed), Data});
}

TBytes Entry(int HeaderLength, const TBytes& Data, unsigned char Seed)
{
    // An R of the header length plus the data length makes the next entry begin right after this
    // one's data.
    return EntryWithRecordLength(HeaderLength, HeaderLength + static_cast<std::int32_t>(Data.size()), Data, Seed);
}

TBytes Container(const std::string& Magic, const TBytes& Body, std::int32_t Count)
{
    return Concat({Text(Magic), Body, Int32LE(Count)});
}

TBytes Packed(std::int32_t Count, std::initializer_list<TBytes> Entries)
{
    // The count comes first here, while Container puts it last.
    TBytes All = Int32LE(Count);
    for (const TBytes& Each : Entries)
        All.insert(All.end(), Each.begin(), Each.end());
    return All;
}

TBytes LargeContainer(int Entries, std::size_t EntrySize)
{
    TBytes Body;
    // The fixed seed makes each call give the same bytes. The step is a multiply-add modulo 2^32.
    std::uint32_t Seed = 12345;
    for (int Index = 0; Index < Entries; ++Index) {
        TBytes Data(EntrySize);
        for (std::size_t At = 0; At < Data.size(); ++At) {
            Seed = Seed * 1103515245u + 12345u;
            // In each 64 bytes, the first 32 are letters cycling from 'a' through 'w' (At % 23).
            // The other 32 are the generator's top byte.
            Data[At] =
                At % 64 < 32 ? static_cast<unsigned char>('a' + At % 23) : static_cast<unsigned char>(Seed >> 24);
        }
        const TBytes One = Entry(F, Data, static_cast<unsigned char>(Index));
        Body.insert(Body.end(), One.begin(), One.end());
    }
    return Container("FMB ", Body, Entries);
}

TBytes ExpectedTable(const TBytes& ContainerBytes)
{
    // The table is the container without its magic, so it is 4 bytes shorter. A 40-byte container
    // gives 36 bytes: bytes 36..39 become 0..3, and bytes 4..35 stay at 4..35.
    TBytes Table(ContainerBytes.size() - 4);
    std::copy(ContainerBytes.end() - 4, ContainerBytes.end(), Table.begin());
    std::copy(ContainerBytes.begin() + 4, ContainerBytes.end() - 4, Table.begin() + 4);
    return Table;
}

TBuiltContainer MakeContainer(const std::string& Magic, int HeaderLength, const std::vector<TEntryLayout>& Entries)
{
    return MakeContainer(Magic, HeaderLength, Entries, static_cast<std::int32_t>(Entries.size()));
}

TBuiltContainer MakeContainer(const std::string& Magic, int HeaderLength, const std::vector<TEntryLayout>& Entries,
                              std::int32_t Count)
{
    assert(Magic.size() == 4 && HeaderLength >= 8);
    // Bytes starts with the magic and Packed starts with the count, so both grow by appending
    // entries in order.
    TBuiltContainer Built{Text(Magic), Int32LE(Count)};
    for (std::size_t Index = 0; Index < Entries.size(); ++Index) {
        const TEntryLayout& Layout = Entries[Index];
        const auto Length = static_cast<std::int32_t>(Layout.Data.size());
        // Header bytes the walk copies without looking at them, different per entry.
        const TBytes Head = Header(HeaderLength, HeaderLength + Length + Layout.Gap, Length,
                                   static_cast<unsigned char>(0xA8 + Index * 16));
        Built.Bytes.insert(Built.Bytes.end(), Head.begin(), Head.end());
        Built.Bytes.insert(Built.Bytes.end(), Layout.Data.begin(), Layout.Data.end());
        // The gap goes into the file only, because a walk copies just the header and L data bytes.
        Built.Bytes.insert(Built.Bytes.end(), static_cast<std::size_t>(Layout.Gap), 0xEE);
        // Entries at or past Count lie in the file, but a walk stops before them.
        if (static_cast<std::int32_t>(Index) < Count) {
            Built.Packed.insert(Built.Packed.end(), Head.begin(), Head.end());
            Built.Packed.insert(Built.Packed.end(), Layout.Data.begin(), Layout.Data.end());
        }
    }
    // The file ends with the same 4 count bytes that open Packed.
    Built.Bytes.insert(Built.Bytes.end(), Built.Packed.begin(), Built.Packed.begin() + 4);
    return Built;
}

TPlainWalk WalkPlainly(const unsigned char* Data, std::size_t Size, int HeaderLength, std::int64_t Limit)
{
    assert(Size >= 4);
    const auto Field = [&](std::int64_t At) {
        const std::uint32_t Bits = std::uint32_t(Data[At]) | std::uint32_t(Data[At + 1]) << 8 |
                                   std::uint32_t(Data[At + 2]) << 16 | std::uint32_t(Data[At + 3]) << 24;
        return static_cast<std::int32_t>(Bits);
    };
    const auto End = static_cast<std::int64_t>(Size);
    // The table starts with the count's 4 bytes, copied from the end of the data.
    TPlainWalk Walk{TPlainWalk::Complete, TBytes(Data + Size - 4, Data + Size)};
    TBytes& Table = Walk.Table;
    const std::int32_t Count = Field(End - 4);
    // A negative count where an entry could lie is no count: the container
    // was cut short, and the walk fails before it reads an entry.
    if (Count < 0 && End - 8 >= HeaderLength)
        return {TPlainWalk::OutsideFile, {}};
    std::int64_t Start = 4;
    for (std::int32_t Index = 0; Index < Count; ++Index) {
        if (Start + HeaderLength > End)
            return {TPlainWalk::OutsideFile, std::move(Table)};
        const std::int32_t RecordLength = Field(Start);
        const std::int32_t DataLength = Field(Start + HeaderLength - 4);
        // The sum is 64-bit, so a large L cannot wrap. A negative L is refused first.
        if (DataLength < 0 || Start + HeaderLength + DataLength > End)
            return {TPlainWalk::OutsideFile, std::move(Table)};
        // The limit is checked against the table's size after this entry would be copied.
        if (static_cast<std::int64_t>(Table.size()) + HeaderLength + DataLength > Limit)
            return {TPlainWalk::PastLimit, std::move(Table)};
        Table.insert(Table.end(), Data + Start, Data + Start + HeaderLength + DataLength);
        // When R would lead before offset 0, Start stays where it is, so the next pass copies the
        // same entry again. An R of 0 does the same.
        if (Start + RecordLength >= 0)
            Start += RecordLength;
    }
    return Walk;
}

TBytes SmallGameContainer()
{
    TBytes Numbers;
    for (std::int32_t Value : {7, -3, 100000, 0, 1 << 30, -70000})
        Numbers = Concat({Numbers, Int32LE(Value)});
    return Container("IMD ",
                     Concat({Entry(I, Text("village_square.map"), 1), Entry(I, Numbers, 2), Entry(I, {}, 3),
                             Entry(I, Concat({Filler(9, 0), Text("npc guard"), Filler(5, 0xC8)}), 4)}),
                     4);
}

TBytes OddChainContainer()
{
    // The file is 4 + 112 + 4 = 120 bytes, ending in a count of 10.
    TBytes Bytes = Concat({Text("FMB "), Filler(112, 0x33), Int32LE(10)});
    const auto Put = [&](std::size_t At, const TBytes& Header) {
        std::copy(Header.begin(), Header.end(), Bytes.begin() + At);
    };
    // Data ends at 4 + 28 + 10 = 42, while R leads to 4 + 44 = 48, leaving 6 bytes.
    Put(4, Header(F, F + 10 + 6, 10, 1));
    // R leads to 48 + 40 = 88, but the data runs to 48 + 28 + 20 = 96.
    Put(48, Header(F, F + 20 - 8, 20, 2));
    // R of -40 leads from 88 back to 48. With L of 0, the header fills 88..115, just before the
    // count at 116.
    Put(88, Header(F, -40, 0, 3));
    return Bytes;
}

} // namespace ZandorvikTest
