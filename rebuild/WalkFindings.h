// What a walk tells of a container beyond its packed table: where a
// failure met it, each entry it visited, and a count that packs nothing.
// Modders rebuild right after an edit, so a broken container must say which
// entry broke, and where, for them to find the edit that broke it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Zandorvik {

enum class TWalkProblem {
    HeaderPastEnd,      // the entry's header does not lie wholly inside the file
    NegativeDataLength, // its data length is below zero
    DataPastEnd,        // its data runs past the end of the file
    PastCap,            // the packed table would pass what a .tbl can say
    Unreadable,         // the system gave fewer bytes than the file holds there
};

// Where the walk was when it failed.
struct TWalkPlace {
    TWalkProblem Problem = TWalkProblem::Unreadable;
    std::int64_t Entry = 0;  // counted from 1, of Count
    std::int32_t Count = 0;  // the container's entry count
    std::int64_t Offset = 0; // where the entry starts
    std::int64_t FileSize = 0;
    int HeaderLength = 0;
    // Read from the entry's header: none where the header was not read.
    std::optional<std::int32_t> DataLength;
    // The entry before, which led here: its start, record length and data
    // length; none for the first entry.
    std::optional<std::int64_t> EarlierOffset;
    std::int32_t EarlierRecordLength = 0;
    std::int32_t EarlierDataLength = 0;
    // For PastCap: how much the packed table held before this entry.
    std::int64_t Packed = 0;
};

// "Entry 3 of 3, at offset 1893 (0x765): its 5000 data bytes run past the
// end of the file (2286 bytes)." Offsets in decimal, with the hex form a hex
// editor shows beside them.
std::string DescribeWalkPlace(const TWalkPlace& Place);

// "offset 1893 (0x765)": decimal, then the hex form a hex editor shows.
std::string OffsetText(std::int64_t Offset);

// A short name of the problem for scripts: "header-past-end", ...
const char* WalkProblemName(TWalkProblem Problem);

// One entry the walk visits, as a listing shows it.
struct TVisitedEntry {
    std::int64_t Number = 0; // counted from 1
    std::int64_t Offset = 0;
    std::int32_t RecordLength = 0;
    std::int32_t DataLength = 0;
    // Where the walk goes next: Offset itself when the record length leads
    // before the start of the file, which the walk cannot seek to.
    std::int64_t Next = 0;
};

// True for a count that packs nothing although the container holds more
// than its magic and its count: a negative one, or 0 with bytes between
// them. The walk takes either as it stands, but a container cut short
// reads this way, its last 4 bytes taken from an entry's data.
bool CountPacksNothing(std::int32_t Count, std::int64_t ContainerSize);

// The warning for such a count, without the container's name: "its count
// is -1912602624, so its table holds no entry; a container cut short reads
// this way".
std::string EmptyCountWarning(std::int32_t Count);

} // namespace Zandorvik
