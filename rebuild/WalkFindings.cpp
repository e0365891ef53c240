/*
 * Turns the place where a container walk failed into one sentence for the user, and follows a walk
 * that ended well to warn where its entries and the count fail to meet. DescribeWalkPlace first
 * asks CountPastFile whether an end-of-file failure comes from a count no file of that size could
 * hold. If so, CutShort tells of a cut container; otherwise the text follows the problem, with
 * WhyThere blaming either the count or the earlier record length. OffsetText gives every offset in
 * decimal and hex. TWalkEnd is told Started, then Visited for each entry, and its Warning stays
 * empty until Started.
 */
#include "WalkFindings.h"

#include "TableLength.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace Zandorvik {

namespace {

// Singular only for exactly 1: Bytes(1) is "1 byte", while Bytes(0) and Bytes(2) take "bytes".
std::string Bytes(std::int64_t Count)
{
    return std::to_string(Count) + (Count == 1 ? " byte" : " bytes");
}

std::string EntryOf(const TWalkPlace& Place)
{
    return "Entry " + std::to_string(Place.Entry) + " of " + std::to_string(Place.Count);
}

// Why an entry's start lies where its header does not fit: the chain
// before it is regular, so the count promises more than it holds, or the
// record length that led there is off.
std::string WhyThere(const TWalkPlace& Place)
{
    // The first entry has no earlier one to blame, so no reason is added.
    if (!Place.EarlierOffset)
        return {};
    // Here the earlier record is exactly header plus data long, so nothing is skipped between the
    // entries. With a 56-byte header and 100 data bytes, a record length of 156 blames the count,
    // and one of 300 blames that record length.
    if (Place.EarlierRecordLength == Place.HeaderLength + Place.EarlierDataLength)
        return "; the entries before it follow one another, so the count (" + std::to_string(Place.Count) +
               ") is more than the chain holds";
    return "; entry " + std::to_string(Place.Entry - 1) + "'s record length (" +
           std::to_string(Place.EarlierRecordLength) + ") leads there";
}

// For a walk that the end of the file stopped, its count more than the file
// could hold: the last whole entry, and where in the chain the file ends.
std::string CutShort(const TWalkPlace& Place)
{
    const std::string Entry = "entry " + std::to_string(Place.Entry);
    std::string Where;
    // Places the file's end against entry N. It may lie inside its data, inside its header when
    // its start is before the end, exactly at its start, or short of its start. A 2286-byte file
    // with the entry at 2286 gives "where entry N would start".
    if (Place.Problem == TWalkProblem::DataPastEnd)
        Where = ", inside the data of " + Entry + ", which starts at " + OffsetText(Place.Offset);
    else if (Place.Offset < Place.FileSize)
        Where = ", inside the header of " + Entry + ", which starts at " + OffsetText(Place.Offset);
    else if (Place.Offset == Place.FileSize)
        Where = ", where " + Entry + " would start";
    else
        Where = ", before " + OffsetText(Place.Offset) + ", where " + Entry + " would start";
    // Without an earlier entry the failing one is the first, so no entry is whole.
    const std::string Last = Place.EarlierOffset ? "Its last whole entry is entry " + std::to_string(Place.Entry - 1) +
                                                       ", at " + OffsetText(*Place.EarlierOffset) + "; the file"
                                                 : "No entry is whole: the file";
    const std::string Header = std::to_string(Place.HeaderLength) + "-byte header";
    return "The container looks cut short, its last 4 bytes not being a count: " +
           (Place.Count == 1 ? "1 entry of a " + Header + " would"
                             : std::to_string(Place.Count) + " entries of a " + Header + " each would") +
           " not fit in its " + Bytes(Place.FileSize) + ". " + Last + " ends at " + OffsetText(Place.FileSize) + Where +
           ".";
}

} // namespace

bool CountPastFile(const TWalkPlace& Place)
{
    // Widened to 64 bits before multiplying, since a bogus count such as 804195159 times a 56-byte
    // header comes to about 45 billion and would overflow 32 bits. Zero and negative counts are
    // never past the file.
    return Place.Count > 0 && static_cast<std::int64_t>(Place.Count) * Place.HeaderLength > Place.FileSize;
}

bool CountCannotStand(std::int32_t Count, std::int64_t ContainerSize, int HeaderLength)
{
    // ContainerSize - 8 is the room between a 4-byte magic and the 4-byte count. With a 56-byte
    // header, a 64-byte container has room for one header, so a negative count there fails the
    // walk; a 60-byte one lets the count stand.
    return Count < 0 && ContainerSize - 8 >= HeaderLength;
}

std::string DescribeWalkPlace(const TWalkPlace& Place)
{
    const std::string File = "the end of the " + std::to_string(Place.FileSize) + "-byte file";
    const std::string At = EntryOf(Place) + ", at " + OffsetText(Place.Offset) + ": ";
    // Tested before the switch, so that either end-of-file problem with a count the file cannot
    // hold reads as a cut container and not as the failure of one entry.
    if ((Place.Problem == TWalkProblem::HeaderPastEnd || Place.Problem == TWalkProblem::DataPastEnd) &&
        CountPastFile(Place))
        return CutShort(Place);
    switch (Place.Problem) {
    case TWalkProblem::NegativeCount:
        return "The count, at " + OffsetText(Place.Offset) + ", is " + std::to_string(Place.Count) +
               ", and a count cannot be negative: the container looks cut short, its last 4 bytes not being a count.";
    case TWalkProblem::HeaderPastEnd:
        // A start at or past the end leaves none of the header in the file, so the text says the
        // entry would start there rather than that its header runs past.
        if (Place.Offset >= Place.FileSize)
            return EntryOf(Place) + " would start at " + OffsetText(Place.Offset) +
                   (Place.Offset == Place.FileSize ? ", at " : ", past ") + File + WhyThere(Place) + ".";
        return At + "its " + std::to_string(Place.HeaderLength) + "-byte header runs past " + File + WhyThere(Place) +
               ".";
    case TWalkProblem::NegativeDataLength:
        return At + "its data length is negative (" + std::to_string(Place.DataLength.value_or(0)) + ").";
    case TWalkProblem::DataPastEnd:
        return At + "its " + std::to_string(Place.DataLength.value_or(0)) + " data bytes run past " + File + ".";
    case TWalkProblem::PastCap:
        return At + "the packed table, " + Bytes(Place.Packed) + " by then, would pass " + Bytes(MaxTableLength) +
               ", the largest table a .tbl can hold: the entries repeat or overlap.";
    // Unreadable leaves the switch for the text after it, as would a value no case names.
    case TWalkProblem::Unreadable:
        break;
    }
    return At + "the system gave fewer bytes than the file holds there.";
}

std::string OffsetText(std::int64_t Offset)
{
    char Text[64];
    // The hex half goes through an unsigned cast, as %x expects; 1893 gives "offset 1893 (0x765)",
    // and 64 characters hold the longest 64-bit form of both.
    std::snprintf(Text, sizeof Text, "offset %" PRId64 " (0x%" PRIx64 ")", Offset, static_cast<std::uint64_t>(Offset));
    return Text;
}

// Unreadable, and any value no case names, fall through to "unreadable".
const char* WalkProblemName(TWalkProblem Problem)
{
    switch (Problem) {
    case TWalkProblem::HeaderPastEnd:
        return "header-past-end";
    case TWalkProblem::NegativeDataLength:
        return "negative-data-length";
    case TWalkProblem::DataPastEnd:
        return "data-past-end";
    case TWalkProblem::PastCap:
        return "past-cap";
    case TWalkProblem::NegativeCount:
        return "negative-count";
    case TWalkProblem::Unreadable:
        break;
    }
    return "unreadable";
}

bool CountPacksNothing(std::int32_t Count, std::int64_t ContainerSize, int HeaderLength)
{
    // Zero is suspicious only when bytes lie between the magic and the count: an 8-byte container
    // with count 0 is plainly empty and gives false.
    return (Count < 0 && !CountCannotStand(Count, ContainerSize, HeaderLength)) || (Count == 0 && ContainerSize > 8);
}

std::string EmptyCountWarning(std::int32_t Count)
{
    return "its count is " + std::to_string(Count) +
           ", so its table holds no entry: the container may have been cut short";
}

// Resets the furthest end, so Started goes before the walk's Visited calls; calling it again
// forgets the entries seen so far.
void TWalkEnd::Started(int HeaderLength, std::int32_t Count, std::int64_t ContainerSize)
{
    FHeaderLength = HeaderLength;
    FCount = Count;
    FContainerSize = ContainerSize;
    FFurthestEnd = -1;
}

void TWalkEnd::Visited(const TVisitedEntry& Entry)
{
    // An entry ends at its offset plus header plus data, so offset 8 with a 56-byte header and 100
    // data bytes ends at 164. The max keeps the furthest end in whatever order the entries come.
    FFurthestEnd = std::max(FFurthestEnd, Entry.Offset + FHeaderLength + Entry.DataLength);
}

std::int64_t TWalkEnd::Uncovered() const
{
    // With a 200-byte container the count sits at 196: a furthest end of 164 leaves 32 bytes
    // uncovered, and an end at or past 196 leaves 0.
    return FFurthestEnd < 0 ? 0 : std::max<std::int64_t>(0, CountOffset() - FFurthestEnd);
}

std::int64_t TWalkEnd::IntoCount() const
{
    // Clamped to the count's 4 bytes: a furthest end of 198 runs 2 bytes into a count at 196, and
    // one of 210 gives 4.
    return FFurthestEnd < 0 ? 0 : std::clamp<std::int64_t>(FFurthestEnd - CountOffset(), 0, 4);
}

std::string TWalkEnd::Warning() const
{
    if (!Started())
        return {};
    // An empty-count warning is told before any gap or overlap.
    if (CountPacksNothing(FCount, FContainerSize, FHeaderLength))
        return EmptyCountWarning(FCount);
    if (Uncovered() > 0)
        return "its count is " + std::to_string(FCount) + ", and the " + Bytes(Uncovered()) + " from " +
               OffsetText(FFurthestEnd) +
               " up to the count belong to no entry: the count may be too small, or the container cut short";
    if (IntoCount() > 0)
        return "the data of an entry runs " + Bytes(IntoCount()) +
               " into the count: the container may have been cut short";
    return {};
}

} // namespace Zandorvik
