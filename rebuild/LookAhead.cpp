#include "LookAhead.h"

#include "Failures.h"

#include <algorithm>

namespace Zandorvik {

namespace {

// How the walk's copy of one entry's data ends, from the lengths alone. A
// copy takes the file's bytes in order and fails at the first of two limits:
// the end of the file (EReadError) or the cap (EOutOfMemory). Where the data
// fits the room, or the file ends before the room does, the read must fail
// first; where the file holds all the data, the cap must. Otherwise it
// depends on how the copy is cut into parts.
enum class TCopyEnd { Fits, ReadFails, CapFails, CopyDecides };

TCopyEnd CopyEnd(std::int64_t DataLength, std::int64_t InFile, std::int64_t Room)
{
    if (DataLength <= Room)
        return DataLength <= InFile ? TCopyEnd::Fits : TCopyEnd::ReadFails;
    if (DataLength <= InFile)
        return TCopyEnd::CapFails;
    return InFile <= Room ? TCopyEnd::ReadFails : TCopyEnd::CopyDecides;
}

// Raises Failure where the walk would meet it.
template <class TFailure>
[[noreturn]] void Raise(TFailure Failure, TWalkPlace Place, TWalkProblem Problem, std::int64_t Packed)
{
    Place.Problem = Problem;
    Place.Packed = Packed;
    Failure.SetPlace(Place);
    throw Failure;
}

} // namespace

void LookAhead(TEntryReader& Entries, const TWalkPlace& Next, std::int64_t Cap)
{
    const std::int64_t Size = Entries.Container().Size();
    const auto HeaderLength = static_cast<std::int64_t>(Entries.HeaderLength());
    TWalkPlace Place = Next;
    std::int64_t Room = Cap - Next.Packed;
    // A mark left at growing distances (1, 2, 4, ... entries) meets any
    // round the chain makes soon after the walk enters it.
    std::int64_t MarkStart = Place.Offset;
    std::int64_t MarkRoom = Room;
    std::int64_t MarkEntry = Place.Entry;
    std::int64_t Span = 1;
    while (Place.Entry <= Place.Count) {
        const std::int64_t Start = Place.Offset;
        Place.DataLength.reset();
        if (Start + HeaderLength > Size)
            Raise(EReadError(), Place, TWalkProblem::HeaderPastEnd, Cap - Room);
        Entries.ReadHeader(Start);
        if (HeaderLength > Room)
            Raise(EOutOfMemory(MemoryStreamExpandMessage), Place, TWalkProblem::PastCap, Cap - Room);
        const std::int32_t DataLength = Entries.DataLength();
        Place.DataLength = DataLength;
        if (DataLength < 0)
            Raise(EReadError(), Place, TWalkProblem::NegativeDataLength, Cap - Room);
        switch (CopyEnd(DataLength, Size - Start - HeaderLength, Room - HeaderLength)) {
        case TCopyEnd::Fits:
            break;
        case TCopyEnd::ReadFails:
            Raise(EReadError(), Place, TWalkProblem::DataPastEnd, Cap - Room);
        case TCopyEnd::CapFails:
            Raise(EOutOfMemory(MemoryStreamExpandMessage), Place, TWalkProblem::PastCap, Cap - Room);
        case TCopyEnd::CopyDecides:
            return;
        }
        Room -= HeaderLength + DataLength;
        Place.EarlierOffset = Start;
        Place.EarlierRecordLength = Entries.RecordLength();
        Place.EarlierDataLength = DataLength;
        Place.Offset = Entries.Next(Start);
        ++Place.Entry;
        if (Place.Offset == MarkStart && MarkEntry >= 0) {
            // Every round takes as many entries and bytes as this one: skip
            // all but the last two, in which the end, if any, is met.
            const std::int64_t RoundEntries = Place.Entry - MarkEntry;
            const std::int64_t Bytes = MarkRoom - Room;
            const std::int64_t Rounds =
                std::min((static_cast<std::int64_t>(Place.Count) + 1 - Place.Entry) / RoundEntries, Room / Bytes - 1);
            if (Rounds > 0) {
                Place.Entry += Rounds * RoundEntries;
                Room -= Rounds * Bytes;
            }
            MarkEntry = -1;
        } else if (MarkEntry >= 0 && Place.Entry - MarkEntry == Span) {
            MarkStart = Place.Offset;
            MarkRoom = Room;
            MarkEntry = Place.Entry;
            Span *= 2;
        }
    }
}

} // namespace Zandorvik
