#include "PackEntries.h"

#include "EntryReader.h"
#include "Failures.h"
#include "LittleEndian.h"
#include "LookAhead.h"

#include <string>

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

// Tells a failure of the container where the walk met it: Place is where
// the walk stood, its data length known once its header was read. A
// failure of anything else (the packed table's destination) is left as it is.
void Locate(EFailure& Failure, TWalkPlace Place)
{
    if (Failure.Place())
        return;
    if (dynamic_cast<const EOutOfMemory*>(&Failure)) {
        if (std::string(Failure.what()) != MemoryStreamExpandMessage)
            return;
        Place.Problem = TWalkProblem::PastCap;
    } else if (!dynamic_cast<const EReadError*>(&Failure)) {
        return;
    } else if (!Place.DataLength) {
        Place.Problem =
            Place.Offset + Place.HeaderLength > Place.FileSize ? TWalkProblem::HeaderPastEnd : TWalkProblem::Unreadable;
    } else if (*Place.DataLength < 0) {
        Place.Problem = TWalkProblem::NegativeDataLength;
    } else if (Place.Offset + Place.HeaderLength + *Place.DataLength > Place.FileSize) {
        Place.Problem = TWalkProblem::DataPastEnd;
    } else {
        Place.Problem = TWalkProblem::Unreadable;
    }
    Failure.SetPlace(Place);
}

} // namespace

void PackEntries(TStream& Container, const TContainerKind& Kind, TStream& Packed, TRebuildObserver* Observer,
                 std::optional<TLookAhead> Ahead)
{
    Container.Seek(-4, TSeekOrigin::End);
    unsigned char CountBytes[4];
    Container.ReadBuffer(CountBytes, sizeof CountBytes);
    Packed.WriteBuffer(CountBytes, sizeof CountBytes);

    const std::int32_t Count = ReadInt32LE(CountBytes);
    TWalkReport Report(Observer, Count);
    TEntryReader Entries(Container, Kind);
    const std::int64_t ContainerSize = Container.Size();
    if (Observer)
        Observer->WalkStarted(Kind, Count, ContainerSize);
    // Where the walk stands, for a failure to tell.
    TWalkPlace Place;
    Place.Count = Count;
    Place.FileSize = ContainerSize;
    Place.HeaderLength = Kind.HeaderLength;
    if (CountCannotStand(Count, ContainerSize, Kind.HeaderLength)) {
        Place.Problem = TWalkProblem::NegativeCount;
        Place.Offset = ContainerSize - 4;
        EReadError Failure;
        Failure.SetPlace(Place);
        throw Failure;
    }
    Place.Offset = 4;
    Place.Packed = sizeof CountBytes;
    for (Place.Entry = 1; Place.Entry <= Count; ++Place.Entry) {
        Place.DataLength.reset();
        try {
            // Only a walk that repeats or overlaps entries packs more than
            // its container holds; until then there is nothing to look
            // ahead for.
            if (Ahead && Place.Packed > ContainerSize) {
                LookAhead(Entries, Place, Ahead->Cap);
                Ahead.reset();
            }
            Entries.ReadHeader(Place.Offset);
            const std::int32_t DataLength = Entries.DataLength();
            Place.DataLength = DataLength;
            const std::int64_t Next = Entries.Next(Place.Offset);
            if (Observer)
                Observer->EntryVisited({Place.Entry, Place.Offset, Entries.RecordLength(), DataLength, Next});
            Packed.WriteBuffer(Entries.Header(), Entries.HeaderLength());
            Packed.CopyFrom(Container, DataLength);
            Place.Packed += static_cast<std::int64_t>(Entries.HeaderLength()) + DataLength;
            Place.EarlierOffset = Place.Offset;
            Place.EarlierRecordLength = Entries.RecordLength();
            Place.EarlierDataLength = DataLength;
            Place.Offset = Next;
        } catch (EFailure& Failure) {
            Locate(Failure, Place);
            throw;
        }
        Report.EntryDone(Place.Entry, Place.Packed);
    }
    Report.Finished(Place.Packed);
}

} // namespace Zandorvik
