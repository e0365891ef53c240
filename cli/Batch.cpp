#include "Batch.h"

#include "Console.h"
#include "Failures.h"
#include "FileAccess.h"
#include "FileNames.h"
#include "Folders.h"
#include "InterruptRegistry.h"
#include "OpenFiles.h"
#include "OutputEscaping.h"
#include "RebuildCommand.h"
#include "TableCheck.h"
#include "TableFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace Zandorvik {

namespace {

std::string Line(const std::string& Path, const std::string& Text)
{
    return EscapeForDisplay(Path) + ": " + EscapeForDisplay(Text) + "\n";
}

struct TOutcome {
    TJobResult Result;
    // The text of the job's line; none for a run that was cancelled.
    std::string Text;
};

// The rebuild up to its new table, which Table then holds, to be put in
// place with others; the text is the one the window's box would show.
TOutcome Rebuild(const TContainerJob& Job, TRebuildObserver& Observer, TCompressor& Compressor, TPendingTable& Table)
{
    TPreparedRebuild Prepared = PrepareRebuild({Job.Path, Job.Table}, &Observer, SystemFiles(), Compressor);
    if (Prepared.Outcome == TRebuildOutcome::Cancelled)
        return {TJobResult::Failed, {}};
    Table = std::move(Prepared.Table);
    const std::string Text = OutcomeMessage(Prepared.Outcome).Text;
    return {Prepared.Outcome == TRebuildOutcome::Succeeded ? TJobResult::Rebuilt : TJobResult::Failed,
            Prepared.Detail.empty() ? Text : Text + " " + Prepared.Detail};
}

TOutcome Check(const TContainerJob& Job, TRebuildObserver& Observer)
{
    TCheckFindings Findings;
    const TCheckOutcome Outcome = CheckTable({Job.Path, Job.Table}, &Observer, &Findings);
    switch (Outcome) {
    case TCheckOutcome::UpToDate:
        return {TJobResult::UpToDate, CheckOutcomeText(Outcome)};
    case TCheckOutcome::Differs:
        return {TJobResult::Differs, CheckFindingsText(Outcome, Findings)};
    case TCheckOutcome::NoTable:
        return {TJobResult::NoTable, CheckOutcomeText(Outcome)};
    case TCheckOutcome::TableDamaged:
        return {TJobResult::Damaged, CheckOutcomeText(Outcome)};
    case TCheckOutcome::FileMissing:
        break;
    case TCheckOutcome::NotAvailable:
        return {TJobResult::Failed, CheckFindingsText(Outcome, Findings)};
    case TCheckOutcome::Cancelled:
        return {TJobResult::Failed, {}};
    }
    return {TJobResult::Failed, CheckOutcomeText(Outcome)};
}

// The length of the .tbl at Table, if there is one.
std::optional<std::int64_t> TableLength(const std::string& Table)
{
    try {
        return SystemFiles().OpenForReading(Table)->Size();
    } catch (const EFailure&) {
        return std::nullopt;
    }
}

// What -v adds to a container that was rebuilt or is up to date, as gzip -v
// does: what the walk packed, the compressed length the .tbl holds (the
// sizes named as -l names them), and the time it took.
std::string Figures(const TRebuildProgress& Walk, std::optional<std::int64_t> Table, double Seconds)
{
    std::string Text = std::to_string(Walk.EntryCount) + (Walk.EntryCount == 1 ? " entry, " : " entries, ") +
                       std::to_string(Walk.PackedBytes) + " bytes packed";
    if (Table && *Table >= static_cast<std::int64_t>(TableHeaderSize)) {
        const std::int64_t Compressed = *Table - static_cast<std::int64_t>(TableHeaderSize);
        char Ratio[32];
        std::snprintf(Ratio, sizeof Ratio, " (%.1f%%)",
                      Walk.PackedBytes > 0
                          ? 100.0 * static_cast<double>(Compressed) / static_cast<double>(Walk.PackedBytes)
                          : 0.0);
        Text += ", " + std::to_string(Compressed) + " bytes compressed" + Ratio;
    }
    char Time[32];
    std::snprintf(Time, sizeof Time, ", %.2f s", Seconds);
    return Text + Time;
}

// The key of the .tbl a job writes or reads; none for a job that does no work.
std::string TableKeyOf(const TContainerJob& Job)
{
    return Job.Failure.empty() ? FileKey(Job.Table) : std::string();
}

TBatchJob BatchJobOf(const TContainerJob& Job)
{
    return {EscapeForDisplay(Job.Path), EscapeForDisplay(Job.Table), TableKeyOf(Job),
            Job.Failure.empty() ? FileKey(Job.Path) : std::string(), SystemFiles().FileExists(Job.Path)};
}

constexpr std::size_t ReserveSize = 64 << 10;

// A job's progress, which cancels the job once the batch is stopping.
class TStoppingProgress : public TJobProgress {
public:
    using TJobProgress::TJobProgress;
    bool Progress(const TRebuildProgress& Progress) override
    {
        return TJobProgress::Progress(Progress) && !BatchStopping();
    }
};

// A warning's line without the program's name that starts it, for the end of
// the batch, where the lines are named again under the count.
std::string WithoutProgramName(const std::string& Line)
{
    const std::string Name = "zandorvik-cli: ";
    return Line.compare(0, Name.size(), Name) == 0 ? Line.substr(Name.size()) : Line;
}

} // namespace

bool BatchStopping()
{
    return CaughtInterrupt() != 0 || OutputGone();
}

void TBatchTotals::Repeat(const std::string& Line)
{
    if (Repeated.size() < MostRepeated)
        Repeated.push_back(Line);
    else
        ++NotRepeated;
}

std::string TBatchTotals::RepeatedText() const
{
    // One failure among thousands of lines scrolls away: the end names each
    // again, under the count.
    std::string Text;
    for (const std::string& Line : Repeated)
        Text += "  " + Line;
    if (NotRepeated > 0)
        Text += "  and " + std::to_string(NotRepeated) + " more, named above\n";
    return Text;
}

int FinishBatch(const TCliOptions& Options, const TBatchTotals& Totals)
{
    const std::string Tally = Totals.Tally.Line(Options.Action == TCliAction::Check);
    if (BatchStopping()) {
        // On a terminal, over the "^C" that it shows for Ctrl+C.
        const bool OverEcho = CaughtInterrupt() != 0 && OutputIsTerminal(TOutput::Error);
        if (!Options.Quiet)
            WriteOutput(TOutput::Error, std::string(OverEcho ? "\r" : "") +
                                            (CaughtInterrupt() != 0 ? "Interrupted" : "The output was closed") +
                                            " after " + std::to_string(Totals.Done) +
                                            (Totals.Done == 1 ? " container (" : " containers (") + Tally +
                                            "): the rest were left as they were.\n");
        return 1;
    }
    if (Totals.Given > 1 && !Options.Quiet)
        WriteOutput(TOutput::Error, Tally + "\n" + Totals.RepeatedText());
    return Totals.AllPassed ? 0 : 1;
}

TBatch::TBatch(const TCliOptions& Options, const std::vector<TContainerJob>& Jobs, TBatchTotals& Totals, bool Last)
    : FOptions(Options), FJobs(Jobs),
      FShared(
          Jobs.size(), [&](std::size_t Job) { return TableKeyOf(Jobs[Job]); },
          [&](std::size_t Job) { return BatchJobOf(Jobs[Job]); }, Options.Action == TCliAction::Check),
      FTotals(Totals), FTally(Totals.Tally), FAllPassed(Totals.AllPassed),
      FProgress(Options.Progress.value_or(!Options.Quiet && OutputIsTerminal(TOutput::Error)), Jobs.size(),
                Last ? TProgressLine::TSizeOf([&](std::size_t Job) {
                    return Jobs[Job].Failure.empty() ? FileSize(Jobs[Job].Path).value_or(0) : 0;
                })
                     : TProgressLine::TSizeOf()),
      FReserve(new char[ReserveSize]), FGroupSize(TableGroupSize(OpenFileRoom(), Options.Jobs)), FGroup(SystemFiles()),
      FRepeat(!Options.Quiet && Options.Repeat.value_or(OutputIsTerminal(TOutput::Error)))
{
    // No more workers run than there are containers: the processors are
    // shared among those that do.
    const unsigned Workers = static_cast<unsigned>(std::clamp<std::size_t>(Jobs.size(), 1, std::max(Options.Jobs, 1u)));
    const unsigned Share = std::max(Options.Processors / Workers, 1u);
    for (unsigned Worker = 0; Worker < Workers; ++Worker)
        FCompressors.emplace_back(Share);
    // All a report needs on its way is had here, so that none later finds
    // memory wanting: neither list grows past this.
    FGroup.Reserve(FGroupSize);
    FWaiting.reserve(2 * FGroupSize);
    FTotals.Given += Jobs.size();
}

void TBatch::Run()
{
    // Once the batch is stopping, no job waits for another: none does any
    // work (Work), so the rest are gone through at once.
    RunJobs(
        FJobs.size(), [&](std::size_t Job) { return BatchStopping() ? NoJob : FShared.Earlier(Job); }, FOptions.Jobs,
        [&](std::size_t Job, unsigned Worker) { return Work(Job, Worker); },
        [&, Delivered = std::size_t(0)](TJobReport&& Report) mutable { Deliver(Delivered++, std::move(Report)); },
        [&] { PutInPlace(); }, 2 * FGroupSize);
    // Erases the progress line before the summary comes.
    FProgress.Print({});
}

TJobReport TBatch::Work(std::size_t Job, unsigned Worker) noexcept
{
    const TContainerJob& Container = FJobs[Job];
    TJobReport Report;
    if (BatchStopping()) {
        Report.Cancelled = true;
        return Report;
    }
    try {
        if (!Container.Failure.empty()) {
            Report.Text = Container.Failure;
            return Report;
        }
        const auto Start = std::chrono::steady_clock::now();
        FProgress.Started(Job, EscapeForDisplay(Container.Path));
        TStoppingProgress Observer(FProgress, Job);
        TOutcome Outcome;
        try {
            Outcome = FOptions.Action == TCliAction::Check
                          ? Check(Container, Observer)
                          : Rebuild(Container, Observer, FCompressors[Worker], Report.Table);
        } catch (...) {
            // The message, then where the walk met it.
            Outcome = {TJobResult::Failed, FailureDisplayText(std::current_exception(), true)};
        }
        FProgress.Finished(Job);
        Report.Result = Outcome.Result;
        Report.Cancelled = Outcome.Text.empty();
        if (Passed(Outcome.Result))
            Report.Warning = Observer.Warning();
        if (FOptions.Verbose && Passed(Outcome.Result) && !Outcome.Text.empty())
            Outcome.Text +=
                (Outcome.Text.back() == '!' ? " " : ", ") +
                Figures(Observer.Last(),
                        Report.Table.Table ? Report.Table.Table->File().Size() : TableLength(Container.Table),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
        Report.Text = std::move(Outcome.Text);
    } catch (...) {
        FProgress.Finished(Job);
        // A new table that did not get its line goes, its old .tbl kept.
        Report = TJobReport();
        Report.Text = FailureDisplayText(std::current_exception());
    }
    return Report;
}

void TBatch::Deliver(std::size_t Job, TJobReport Report) noexcept
{
    const bool HasTable = Report.Table.Table != nullptr;
    if (!HasTable && FWaiting.empty()) {
        Print(Job, Report);
        return;
    }
    if (FWaiting.size() == FWaiting.capacity())
        PutInPlace();
    if (HasTable)
        FGroup.Add(std::move(Report.Table));
    FWaiting.push_back({Job, std::move(Report), HasTable});
    if (FGroup.Size() >= FGroupSize)
        PutInPlace();
}

void TBatch::PutInPlace() noexcept
{
    if (FWaiting.empty())
        return;
    std::vector<TCommitted> Ends;
    std::exception_ptr Everyone; // the group's own failure, which all its tables share
    try {
        Ends = FGroup.Commit();
    } catch (...) {
        Everyone = std::current_exception();
    }
    std::size_t Table = 0;
    for (TWaiting& Waiting : FWaiting) {
        if (Waiting.HasTable) {
            const std::exception_ptr Failure = Everyone ? Everyone : Ends[Table].Failure;
            if (Failure) {
                Waiting.Report.Result = TJobResult::Failed;
                Waiting.Report.Text = FailureDisplayText(Failure);
            } else {
                Waiting.Report.NotDurable = std::move(Ends[Table].NotDurable);
            }
            ++Table;
        }
        Print(Waiting.Job, Waiting.Report);
    }
    FWaiting.clear();
}

void TBatch::Print(std::size_t Job, const TJobReport& Report) noexcept
{
    if (Report.Cancelled) {
        // Left as it was: the summary says so.
        try {
            FShared.Ended(Job, false);
        } catch (...) {
        }
        FProgress.Delivered(false);
        return;
    }
    ++FTotals.Done;
    FAllPassed = FAllPassed && Passed(Report.Result) && Report.NotDurable.empty();
    FTally.Add(Report.Result);
    const std::string& Path = FJobs[Job].Path;
    try {
        std::vector<TPrintedLine> Shown;
        if (!Report.Text.empty() && (!Passed(Report.Result) || !FOptions.Quiet))
            Shown.push_back({!Passed(Report.Result), Line(Path, Report.Text)});
        // Even under -q: the exit status tells of it.
        if (!Report.NotDurable.empty())
            Shown.push_back({true, "zandorvik-cli: warning: " + EscapeForDisplay(FJobs[Job].Table) +
                                       " is in place, but its folder could not be flushed (" +
                                       EscapeForDisplay(Report.NotDurable) + "): it may not survive a power cut\n"});
        if (!Report.Warning.empty() && !FOptions.Quiet)
            Shown.push_back({true, "zandorvik-cli: warning: " + EscapeForDisplay(Path) + ": " +
                                       EscapeForDisplay(Report.Warning) + "\n"});
        const std::string Warning = FShared.Ended(Job, Passed(Report.Result));
        if (!Warning.empty() && !FOptions.Quiet)
            Shown.push_back({true, "zandorvik-cli: " + Warning + "\n"});
        if (FRepeat)
            for (const TPrintedLine& Printed : Shown)
                if (Printed.Failure)
                    FTotals.Repeat(WithoutProgramName(Printed.Text));
        FProgress.Delivered(!Passed(Report.Result));
        FProgress.Print(Shown);
        return;
    } catch (...) {
    }
    // The line alone, in the memory given back. A job that did what it
    // should keeps its own line: its table may be in place already, and is
    // never told as failed.
    FReserve.reset();
    const bool Done = Passed(Report.Result);
    FProgress.Delivered(!Done);
    try {
        if (!Done)
            FProgress.Print({{true, Line(Path, "Out of memory.")}});
        else if (!Report.Text.empty() && !FOptions.Quiet)
            FProgress.Print({{false, Line(Path, Report.Text)}});
        FAllPassed = FAllPassed && Done;
    } catch (...) {
        // Nothing can be printed: the exit status alone tells of it.
        FAllPassed = false;
    }
    FReserve.reset(new (std::nothrow) char[ReserveSize]);
}

} // namespace Zandorvik
