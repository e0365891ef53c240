#include "PackEntries.h"

#include "Failures.h"
#include "LittleEndian.h"

#include <algorithm>
#include <cassert>

namespace Zandorvik {

namespace {

constexpr std::size_t MaxHeaderLength = 56;

// How often the observer hears of the walk: every this many entries or
// packed bytes, whichever comes first.
constexpr std::int64_t ReportEveryEntries = 4096;
constexpr std::int64_t ReportEveryBytes = 1 << 20;

class TWalkReport {
public:
    TWalkReport(TRebuildObserver* Observer, TStream& Packed, std::int32_t Count) : FObserver(Observer), FPacked(Packed)
    {
        FProgress.EntryCount = Count > 0 ? Count : 0;
    }

    void EntryDone(std::int64_t Walked)
    {
        if (!FObserver)
            return;
        FProgress.EntriesWalked = Walked;
        const std::int64_t Packed = FPacked.Position();
        if (Walked - FReportedEntries >= ReportEveryEntries || Packed - FReportedBytes >= ReportEveryBytes)
            Report(Packed);
    }

    void Finished()
    {
        if (FObserver)
            Report(FPacked.Position());
    }

private:
    void Report(std::int64_t Packed)
    {
        FProgress.PackedBytes = Packed;
        FReportedEntries = FProgress.EntriesWalked;
        FReportedBytes = Packed;
        if (!FObserver->Progress(FProgress))
            throw ECancelled();
    }

    TRebuildObserver* FObserver;
    TStream& FPacked;
    TRebuildProgress FProgress;
    std::int64_t FReportedEntries = 0;
    std::int64_t FReportedBytes = 0;
};

// Where the entry at Start leads. A record length that leads before the start
// of the file is refused like any such seek: the walk stays on the entry and
// reads it again.
std::int64_t NextEntryStart(std::int64_t Start, std::int32_t RecordLength)
{
    return Start + RecordLength >= 0 ? Start + RecordLength : Start;
}

// The walk from entry From on, gone over in the dry: headers read, nothing
// copied. Once a walk has packed more than its container holds, its entries
// repeat or overlap, and a hostile count could make it compress gigabytes
// before the packed table meets its cap. The walk's own checks in its own
// order tell at once how it would end: a failure it would meet is raised now.
// Where it would end well, or where only the copy itself could tell which of
// two failures comes first, the real walk goes on. A chain that comes back to
// where it was repeats exactly, so whole rounds of it are counted, not walked.
void DryWalk(TStream& Container, std::size_t HeaderLength, std::int32_t From, std::int32_t Count,
             std::int64_t EntryStart, std::int64_t Room)
{
    const std::int64_t Size = Container.Size();
    unsigned char Header[MaxHeaderLength];
    // A mark left at growing distances (1, 2, 4, ... entries) meets any
    // round the chain makes soon after the walk enters it.
    std::int64_t MarkStart = EntryStart;
    std::int64_t MarkRoom = Room;
    std::int64_t MarkEntry = From;
    std::int64_t Span = 1;
    for (std::int64_t Entry = From; Entry < Count;) {
        Container.Seek(EntryStart, TSeekOrigin::Beginning);
        Container.ReadBuffer(Header, HeaderLength);
        if (static_cast<std::int64_t>(HeaderLength) > Room)
            throw EOutOfMemory(MemoryStreamExpandMessage);
        Room -= static_cast<std::int64_t>(HeaderLength);
        const std::int32_t RecordLength = ReadInt32LE(Header);
        const std::int32_t DataLength = ReadInt32LE(Header + HeaderLength - 4);
        if (DataLength < 0)
            throw EReadError();
        const std::int64_t InFile = Size - EntryStart - static_cast<std::int64_t>(HeaderLength);
        if (DataLength > Room) {
            if (DataLength <= InFile)
                throw EOutOfMemory(MemoryStreamExpandMessage);
            return;
        }
        if (DataLength > InFile)
            throw EReadError();
        Room -= DataLength;
        EntryStart = NextEntryStart(EntryStart, RecordLength);
        ++Entry;
        if (EntryStart == MarkStart && MarkEntry >= 0) {
            // Every round takes as many entries and bytes as this one: skip
            // all but the last two, in which the end, if any, is met.
            const std::int64_t Entries = Entry - MarkEntry;
            const std::int64_t Bytes = MarkRoom - Room;
            const std::int64_t Rounds = std::min((Count - Entry) / Entries, Room / Bytes - 1);
            if (Rounds > 0) {
                Entry += Rounds * Entries;
                Room -= Rounds * Bytes;
            }
            MarkEntry = -1;
        } else if (MarkEntry >= 0 && Entry - MarkEntry == Span) {
            MarkStart = EntryStart;
            MarkRoom = Room;
            MarkEntry = Entry;
            Span *= 2;
        }
    }
}

} // namespace

void PackEntries(TStream& Container, const TContainerKind& Kind, TStream& Packed, TRebuildObserver* Observer)
{
    Container.Seek(-4, TSeekOrigin::End);
    unsigned char CountBytes[4];
    Container.ReadBuffer(CountBytes, sizeof CountBytes);
    Packed.WriteBuffer(CountBytes, sizeof CountBytes);

    const std::int32_t Count = ReadInt32LE(CountBytes);
    TWalkReport Report(Observer, Packed, Count);
    const std::size_t HeaderLength = static_cast<std::size_t>(Kind.HeaderLength);
    unsigned char Header[MaxHeaderLength];
    assert(HeaderLength <= sizeof Header);
    const std::int64_t ContainerSize = Container.Size();
    bool Dry = false;
    std::int64_t EntryStart = Container.Seek(4, TSeekOrigin::Beginning);
    for (std::int32_t Entry = 0; Entry < Count; ++Entry) {
        // Without a cap to meet, there is nothing to look ahead for.
        if (!Dry && Packed.Position() > ContainerSize) {
            Dry = true;
            if (const std::int64_t Room = Packed.Room(); Room != TStream::Unlimited)
                DryWalk(Container, HeaderLength, Entry, Count, EntryStart, Room);
        }
        Container.Seek(EntryStart, TSeekOrigin::Beginning);
        // The record length is the header's first field and the data length
        // its last.
        Container.ReadBuffer(Header, HeaderLength);
        Packed.WriteBuffer(Header, HeaderLength);
        const std::int32_t RecordLength = ReadInt32LE(Header);
        const std::int32_t DataLength = ReadInt32LE(Header + HeaderLength - 4);
        Packed.CopyFrom(Container, DataLength);
        EntryStart = NextEntryStart(EntryStart, RecordLength);
        Report.EntryDone(static_cast<std::int64_t>(Entry) + 1);
    }
    Report.Finished();
}

} // namespace Zandorvik
