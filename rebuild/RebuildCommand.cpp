#include "RebuildCommand.h"

#include "ContainerOpening.h"
#include "Failures.h"
#include "PackEntries.h"
#include "TableFile.h"
#include "TableReplacement.h"

#include <optional>

namespace Zandorvik {

const TOutcomeMessage& OutcomeMessage(TRebuildOutcome Outcome)
{
    static const TOutcomeMessage FileMissing{FileMissingText, "Error", TMessageIcon::Stop};
    static const TOutcomeMessage NotAvailable{NotAvailableText, "Error", TMessageIcon::Stop};
    static const TOutcomeMessage Succeeded{"Succeed!", "Congratulation", TMessageIcon::Information};
    static const TOutcomeMessage Cancelled{"", "", TMessageIcon::Information};
    switch (Outcome) {
    case TRebuildOutcome::FileMissing:
        return FileMissing;
    case TRebuildOutcome::NotAvailable:
        return NotAvailable;
    case TRebuildOutcome::Succeeded:
        return Succeeded;
    case TRebuildOutcome::Cancelled:
        break;
    }
    return Cancelled;
}

namespace {

TRebuildOutcome Tell(TMessageBox& Box, TRebuildOutcome Outcome, const std::string& Detail)
{
    const TOutcomeMessage& Message = OutcomeMessage(Outcome);
    Box.Show(Message.Text, Message.Caption, Message.Icon, Detail);
    return Outcome;
}

// Adds what the walk does not know, the bytes of the .tbl written so far, to
// what it reports.
class TWriteReport : public TRebuildObserver {
public:
    TWriteReport(TRebuildObserver& Observer, const TTableWriter& Writer) : FObserver(Observer), FWriter(Writer) {}

    bool Progress(const TRebuildProgress& Walk) override
    {
        TRebuildProgress Progress = Walk;
        Progress.BytesWritten = static_cast<std::int64_t>(TableHeaderSize) + FWriter.BytesOut();
        return FObserver.Progress(Progress);
    }
    void WalkStarted(const TContainerKind& Kind, std::int32_t Count, std::int64_t ContainerSize) override
    {
        FObserver.WalkStarted(Kind, Count, ContainerSize);
    }
    void EntryVisited(const TVisitedEntry& Entry) override { FObserver.EntryVisited(Entry); }

private:
    TRebuildObserver& FObserver;
    const TTableWriter& FWriter;
};

} // namespace

TRebuildOutcome RebuildTable(const std::string& ContainerPath, TMessageBox& Box, unsigned Threads,
                             TRebuildObserver* Observer)
{
    return RebuildTable(ContainerPath, Box, Threads, Observer, SystemFiles());
}

namespace {

// The outcome of a container that has no table to write.
TRebuildOutcome Unopened(TOpening Outcome)
{
    return Outcome == TOpening::FileMissing ? TRebuildOutcome::FileMissing : TRebuildOutcome::NotAvailable;
}

// Walks the container into a new table written beside the .tbl, whole but
// not yet in its place.
std::unique_ptr<TTableReplacement> WriteTable(const std::string& TablePath, TOpenedContainer& Opened,
                                              TRebuildObserver* Observer, TFileSystem& Files, TCompressor& Compressor)
{
    TFileStream& Container = *Opened.Stream;
    // The walk feeds the compression, which writes the new table, which
    // replaces the old one only once it is whole.
    auto Table = std::make_unique<TTableReplacement>(Files, TablePath);
    TTableWriter Writer(Table->File(), Compressor, Container.Size());
    std::optional<TWriteReport> Report;
    if (Observer)
        Report.emplace(*Observer, Writer);
    PackEntries(Container, Opened.Kind, Writer.Packed(), Report ? &*Report : nullptr, TLookAhead{MaxTableLength});
    Writer.Finish();
    return Table;
}

} // namespace

TRebuildOutcome RebuildTable(const std::string& ContainerPath, TMessageBox& Box, unsigned Threads,
                             TRebuildObserver* Observer, TFileSystem& Files)
{
    // Everything the run held is released by the time a failure leaves it,
    // and before the outcome is shown.
    return MapAllocationFailure([&] {
        TRebuildOutcome Outcome;
        std::string Detail;
        {
            TCompressor Compressor(Threads);
            TPreparedRebuild Prepared = PrepareRebuild(ContainerPath, Observer, Files, Compressor);
            Outcome = Prepared.Outcome;
            Detail = std::move(Prepared.Detail);
            if (Outcome == TRebuildOutcome::Cancelled)
                return Outcome;
            if (Outcome == TRebuildOutcome::Succeeded) {
                // A group of one, put in place as every group is.
                TTableGroup Group(Files);
                Group.Add(std::move(Prepared.Table));
                const std::vector<TCommitted> Ends = Group.Commit();
                if (Ends.front().Failure)
                    std::rethrow_exception(Ends.front().Failure);
            }
        }
        return Tell(Box, Outcome, Detail);
    });
}

TPreparedRebuild PrepareRebuild(const TContainerPaths& Paths, TRebuildObserver* Observer, TFileSystem& Files,
                                TCompressor& Compressor)
{
    return MapAllocationFailure([&] {
        TPreparedRebuild Prepared;
        TOpenedContainer Opened = OpenContainerOf(Files, Paths.Container);
        if (Opened.Outcome != TOpening::Opened) {
            Prepared.Outcome = Unopened(Opened.Outcome);
            Prepared.Detail = std::move(Opened.Detail);
            return Prepared;
        }
        try {
            auto Table = WriteTable(Paths.Table, Opened, Observer, Files, Compressor);
            Table->Check(Opened.Stream->Handle().Identity());
            Prepared.Table = {Opened.Stream->TakeHandle(), std::move(Table)};
            Prepared.Outcome = TRebuildOutcome::Succeeded;
        } catch (const ECancelled&) {
            Prepared.Outcome = TRebuildOutcome::Cancelled;
        }
        return Prepared;
    });
}

} // namespace Zandorvik
