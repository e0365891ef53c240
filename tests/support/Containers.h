// Containers built byte by byte, and the packed tables their walks must give.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZandorvikTest {

// The length of an entry's header: FMB and IMD.
const int F = 28;
const int I = 56;

// An entry header of HeaderLength bytes: R, a recognisable filler, L.
TBytes Header(int HeaderLength, std::int32_t RecordLength, std::int32_t DataLength, unsigned char Seed);
// An entry header of HeaderLength bytes: R, then Fields as 32-bit integers,
// as many as fit, zeros after them, and L.
TBytes HeaderOfFields(int HeaderLength, std::int32_t RecordLength, const std::vector<std::int32_t>& Fields,
                      std::int32_t DataLength);
// A header followed by its data; R defaults to the entry's own length.
TBytes Entry(int HeaderLength, const TBytes& Data, unsigned char Seed);
TBytes EntryWithRecordLength(int HeaderLength, std::int32_t RecordLength, const TBytes& Data, unsigned char Seed);

// Magic, the body, then the 4-byte count.
TBytes Container(const std::string& Magic, const TBytes& Body, std::int32_t Count);

// The packed table a reader expects: the count, then each entry as given.
TBytes Packed(std::int32_t Count, std::initializer_list<TBytes> Entries);

// An FMB container large enough to take a while to rebuild, of Entries
// entries of EntrySize bytes whose data compresses as real entries do: runs
// of text beside bytes that do not repeat.
TBytes LargeContainer(int Entries, std::size_t EntrySize);
// The packed table of a container whose entries follow one another from
// offset 4 to its count, as those LargeContainer and Container make: all but
// the magic, with the count moved to the front.
TBytes ExpectedTable(const TBytes& ContainerBytes);

// A small whole IMD container of the kind a mod tool writes, its entries'
// data text, numbers and zeros: its cuts leave all kinds of counts.
TBytes SmallGameContainer();

// An FMB container of 120 bytes and a count of 10 whose chain is odd in
// every way a listing marks: entry 1 leaves a gap of 6 bytes, entry 2's
// successor starts 8 bytes inside its data, entry 3 leads back to entry 2,
// so that entries 4 to 10 repeat entries 2 and 3.
TBytes OddChainContainer();

// One entry of a built container: its data, and how many filler bytes lie
// between the end of that data and the next entry.
struct TEntryLayout {
    TBytes Data;
    std::int32_t Gap = 0;
};

struct TBuiltContainer {
    TBytes Bytes;  // the file
    TBytes Packed; // the packed table its walk gives
};

// A container with the given magic and header length whose entries chain
// from offset 4 and whose last 4 bytes give Count (by default the number of
// entries). With Count above the number of entries the chain runs off the end
// of the file, and Packed holds what a walk would have copied before that.
TBuiltContainer MakeContainer(const std::string& Magic, int HeaderLength, const std::vector<TEntryLayout>& Entries);
TBuiltContainer MakeContainer(const std::string& Magic, int HeaderLength, const std::vector<TEntryLayout>& Entries,
                              std::int32_t Count);

// The packed table walked straight over the bytes of a container of at least
// 4 bytes, written apart from the core's walk. It stops where an entry does
// not lie inside the bytes, or where the table would grow past Limit. A
// record length that leads before the start keeps the walk on its entry, as
// the core's seek does.
struct TPlainWalk {
    enum TEnd { Complete, OutsideFile, PastLimit };
    TEnd End;
    TBytes Table; // what the walk copied before it ended
};
TPlainWalk WalkPlainly(const unsigned char* Data, std::size_t Size, int HeaderLength, std::int64_t Limit);

} // namespace ZandorvikTest
