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

} // namespace

void LookAhead(TEntryReader& Entries, std::int32_t From, std::int32_t Count, std::int64_t Start, std::int64_t Room)
{
    const std::int64_t Size = Entries.Container().Size();
    const auto HeaderLength = static_cast<std::int64_t>(Entries.HeaderLength());
    // A mark left at growing distances (1, 2, 4, ... entries) meets any
    // round the chain makes soon after the walk enters it.
    std::int64_t MarkStart = Start;
    std::int64_t MarkRoom = Room;
    std::int64_t MarkEntry = From;
    std::int64_t Span = 1;
    for (std::int64_t Entry = From; Entry < Count;) {
        Entries.ReadHeader(Start);
        if (HeaderLength > Room)
            throw EOutOfMemory(MemoryStreamExpandMessage);
        Room -= HeaderLength;
        const std::int32_t DataLength = Entries.DataLength();
        if (DataLength < 0)
            throw EReadError();
        switch (CopyEnd(DataLength, Size - Start - HeaderLength, Room)) {
        case TCopyEnd::Fits:
            break;
        case TCopyEnd::ReadFails:
            throw EReadError();
        case TCopyEnd::CapFails:
            throw EOutOfMemory(MemoryStreamExpandMessage);
        case TCopyEnd::CopyDecides:
            return;
        }
        Room -= DataLength;
        Start = Entries.Next(Start);
        ++Entry;
        if (Start == MarkStart && MarkEntry >= 0) {
            // Every round takes as many entries and bytes as this one: skip
            // all but the last two, in which the end, if any, is met.
            const std::int64_t RoundEntries = Entry - MarkEntry;
            const std::int64_t Bytes = MarkRoom - Room;
            const std::int64_t Rounds = std::min((Count - Entry) / RoundEntries, Room / Bytes - 1);
            if (Rounds > 0) {
                Entry += Rounds * RoundEntries;
                Room -= Rounds * Bytes;
            }
            MarkEntry = -1;
        } else if (MarkEntry >= 0 && Entry - MarkEntry == Span) {
            MarkStart = Start;
            MarkRoom = Room;
            MarkEntry = Entry;
            Span *= 2;
        }
    }
}

} // namespace Zandorvik
