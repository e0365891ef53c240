#include "PackEntries.h"

#include "EntryReader.h"
#include "LittleEndian.h"
#include "LookAhead.h"

namespace Zandorvik {

namespace {

// How often the observer hears of the walk: every this many entries or
// packed bytes, whichever comes first.
constexpr std::int64_t ReportEveryEntries = 4096;
constexpr std::int64_t ReportEveryBytes = 1 << 20;

class TWalkReport {
public:
    TWalkReport(TRebuildObserver* Observer, std::int32_t Count) : FObserver(Observer)
    {
        FProgress.EntryCount = Count > 0 ? Count : 0;
    }

    void EntryDone(std::int64_t Walked, std::int64_t Packed)
    {
        if (!FObserver)
            return;
        FProgress.EntriesWalked = Walked;
        if (Walked - FReportedEntries >= ReportEveryEntries || Packed - FReportedBytes >= ReportEveryBytes)
            Report(Packed);
    }

    void Finished(std::int64_t Packed)
    {
        if (FObserver)
            Report(Packed);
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
    TRebuildProgress FProgress;
    std::int64_t FReportedEntries = 0;
    std::int64_t FReportedBytes = 0;
};

} // namespace

void PackEntries(TStream& Container, const TContainerKind& Kind, TStream& Packed, TRebuildObserver* Observer,
                 std::optional<TLookAhead> Ahead)
{
    Container.Seek(-4, TSeekOrigin::End);
    unsigned char CountBytes[4];
    Container.ReadBuffer(CountBytes, sizeof CountBytes);
    Packed.WriteBuffer(CountBytes, sizeof CountBytes);
    std::int64_t PackedLength = sizeof CountBytes;

    const std::int32_t Count = ReadInt32LE(CountBytes);
    TWalkReport Report(Observer, Count);
    TEntryReader Entries(Container, Kind);
    const std::int64_t ContainerSize = Container.Size();
    std::int64_t EntryStart = 4;
    for (std::int32_t Entry = 0; Entry < Count; ++Entry) {
        // Only a walk that repeats or overlaps entries packs more than its
        // container holds; until then there is nothing to look ahead for.
        if (Ahead && PackedLength > ContainerSize) {
            LookAhead(Entries, Entry, Count, EntryStart, Ahead->Cap - PackedLength);
            Ahead.reset();
        }
        Entries.ReadHeader(EntryStart);
        Packed.WriteBuffer(Entries.Header(), Entries.HeaderLength());
        const std::int32_t DataLength = Entries.DataLength();
        Packed.CopyFrom(Container, DataLength);
        PackedLength += static_cast<std::int64_t>(Entries.HeaderLength()) + DataLength;
        EntryStart = Entries.Next(EntryStart);
        Report.EntryDone(static_cast<std::int64_t>(Entry) + 1, PackedLength);
    }
    Report.Finished(PackedLength);
}

} // namespace Zandorvik
