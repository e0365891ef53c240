#include "WalkFindings.h"

#include "TableLength.h"

#include <cinttypes>
#include <cstdio>

namespace Zandorvik {

namespace {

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
    if (!Place.EarlierOffset)
        return {};
    if (Place.EarlierRecordLength == Place.HeaderLength + Place.EarlierDataLength)
        return "; the entries before it follow one another, so the count (" + std::to_string(Place.Count) +
               ") is more than the chain holds";
    return "; entry " + std::to_string(Place.Entry - 1) + "'s record length (" +
           std::to_string(Place.EarlierRecordLength) + ") leads there";
}

} // namespace

std::string DescribeWalkPlace(const TWalkPlace& Place)
{
    const std::string File = "the end of the file (" + Bytes(Place.FileSize) + ")";
    const std::string At = EntryOf(Place) + ", at " + OffsetText(Place.Offset) + ": ";
    switch (Place.Problem) {
    case TWalkProblem::HeaderPastEnd:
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
    case TWalkProblem::Unreadable:
        break;
    }
    return At + "the system gave fewer bytes than the file holds there.";
}

std::string OffsetText(std::int64_t Offset)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "offset %" PRId64 " (0x%" PRIx64 ")", Offset, static_cast<std::uint64_t>(Offset));
    return Text;
}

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
    case TWalkProblem::Unreadable:
        break;
    }
    return "unreadable";
}

bool CountPacksNothing(std::int32_t Count, std::int64_t ContainerSize)
{
    return Count < 0 || (Count == 0 && ContainerSize > 8);
}

std::string EmptyCountWarning(std::int32_t Count)
{
    return "its count is " + std::to_string(Count) +
           ", so its table holds no entry; a container cut short reads this way";
}

} // namespace Zandorvik
