#include "RebuildCommand.h"

#include "ContainerKind.h"
#include "Failures.h"
#include "FileStream.h"
#include "PackEntries.h"
#include "TableFile.h"
#include "TableReplacement.h"

#include <new>
#include <optional>

namespace Zandorvik {

const TOutcomeMessage& OutcomeMessage(TRebuildOutcome Outcome)
{
    static const TOutcomeMessage Messages[] = {
        {"File Not Exists!", "Error", TMessageIcon::Stop},
        {"This file is not available!", "Error", TMessageIcon::Stop},
        {"Succeed!", "Congratulation", TMessageIcon::Information},
    };
    return Messages[static_cast<int>(Outcome)];
}

namespace {

TRebuildOutcome Tell(TMessageBox& Box, TRebuildOutcome Outcome)
{
    const TOutcomeMessage& Message = OutcomeMessage(Outcome);
    Box.Show(Message.Text, Message.Caption, Message.Icon);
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

private:
    TRebuildObserver& FObserver;
    const TTableWriter& FWriter;
};

TRebuildOutcome Rebuild(const std::string& ContainerPath, TMessageBox& Box, TRebuildObserver* Observer,
                        TFileSystem& Files);

} // namespace

TRebuildOutcome RebuildTable(const std::string& ContainerPath, TMessageBox& Box, TRebuildObserver* Observer)
{
    return RebuildTable(ContainerPath, Box, Observer, SystemFiles());
}

TRebuildOutcome RebuildTable(const std::string& ContainerPath, TMessageBox& Box, TRebuildObserver* Observer,
                             TFileSystem& Files)
{
    // Memory that cannot be had is a failure like any other, whichever
    // allocation met it; everything the run held is released by then.
    try {
        return Rebuild(ContainerPath, Box, Observer, Files);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

namespace {

TRebuildOutcome Rebuild(const std::string& ContainerPath, TMessageBox& Box, TRebuildObserver* Observer,
                        TFileSystem& Files)
{
    if (!Files.FileExists(ContainerPath))
        return Tell(Box, TRebuildOutcome::FileMissing);

    // Held until the .tbl is in place, and released before the outcome is
    // shown; a failure releases it on its way out.
    std::optional<TFileStream> Container(std::in_place, Files.OpenContainer(ContainerPath));

    // A file stream's first read fills its buffer from the start, so it falls
    // short only for a file of fewer than 4 bytes, which has no kind.
    unsigned char Magic[4];
    const std::size_t MagicLength = Container->Read(Magic, sizeof Magic);
    const std::optional<TContainerKind> Kind = RecognizeKind(Magic, MagicLength);
    if (!Kind) {
        Container.reset();
        return Tell(Box, TRebuildOutcome::NotAvailable);
    }

    try {
        // The walk feeds the compression, which writes the new table, which
        // replaces the old one only once it is whole.
        TTableReplacement Table(Files, TableFileName(ContainerPath));
        {
            TTableWriter Writer(Table.File());
            std::optional<TWriteReport> Report;
            if (Observer)
                Report.emplace(*Observer, Writer);
            PackEntries(*Container, *Kind, Writer.Packed(), Report ? &*Report : nullptr);
            Writer.Finish();
        }
        Table.Install(Container->Handle().Identity());
    } catch (const ECancelled&) {
        return TRebuildOutcome::Cancelled;
    }

    Container.reset();
    return Tell(Box, TRebuildOutcome::Succeeded);
}

} // namespace

} // namespace Zandorvik
