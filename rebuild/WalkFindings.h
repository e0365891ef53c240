// What a walk tells of a container beyond its packed table: where a
// failure met it, each entry it visited, and what a walk that ended well
// still calls for a warning about.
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
    NegativeCount,      // the count is below zero where an entry could lie
};

// Where the walk was when it failed.
struct TWalkPlace {
    TWalkProblem Problem = TWalkProblem::Unreadable;
    std::int64_t Entry = 0;  // counted from 1, of Count; 0 for NegativeCount
    std::int32_t Count = 0;  // the container's entry count
    std::int64_t Offset = 0; // where the entry starts; for NegativeCount, the count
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
// editor shows beside them. Where the end of the file stopped the walk and
// the count is more than the file could hold (CountPastFile), the count is
// no count at all and the text says so, naming the last whole entry and
// where the file ends, not "Entry 2 of 804195159".
std::string DescribeWalkPlace(const TWalkPlace& Place);

// True for a count whose entries' headers alone would not fit in the file:
// a container cut short, its last 4 bytes taken from an entry's data, reads
// this way.
bool CountPastFile(const TWalkPlace& Place);

// True for a negative count where the bytes between the magic and the count
// could hold an entry's header: the walk fails on it, for a container cut
// short reads this way in half of its cuts. In a file too short for one
// entry it stands, as a count that packs nothing.
bool CountCannotStand(std::int32_t Count, std::int64_t ContainerSize, int HeaderLength);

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
// than its magic and its count: 0 with bytes between them, or a negative
// one in a file too short for an entry (CountCannotStand). The walk takes
// either as it stands, but a container cut short reads this way, its last 4
// bytes taken from an entry's data.
bool CountPacksNothing(std::int32_t Count, std::int64_t ContainerSize, int HeaderLength);

// The warning for such a count, without the container's name: "its count
// is 0, so its table holds no entry: the container may have been cut short".
std::string EmptyCountWarning(std::int32_t Count);

// How the visited entries of a walk that ended well meet the count: the
// bytes from the furthest end of any of them up to the count, which no
// entry covers (a count too small, or a cut that happens to leave a count
// the chain can hold, reads this way), or those of the count that an
// entry's data covers. Told the walk as an observer is, entry by entry.
class TWalkEnd {
public:
    void Started(int HeaderLength, std::int32_t Count, std::int64_t ContainerSize);
    void Visited(const TVisitedEntry& Entry);

    bool Started() const { return FContainerSize >= 0; }
    // Where the count lies: the last 4 bytes.
    std::int64_t CountOffset() const { return FContainerSize - 4; }
    // The furthest end of a visited entry's data; none before one is.
    std::int64_t FurthestEnd() const { return FFurthestEnd; }
    // Bytes before the count that no entry covers, and those of the count
    // an entry covers; 0 for a walk that visited none.
    std::int64_t Uncovered() const;
    std::int64_t IntoCount() const;

    // The warning the walk calls for once it has ended well, without the
    // container's name, or empty: EmptyCountWarning, or one that names the
    // bytes Uncovered or IntoCount tells of.
    std::string Warning() const;

private:
    int FHeaderLength = 0;
    std::int32_t FCount = 0;
    std::int64_t FContainerSize = -1; // none read yet
    std::int64_t FFurthestEnd = -1;
};

} // namespace Zandorvik
