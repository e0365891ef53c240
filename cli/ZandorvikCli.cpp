// zandorvik-cli PATH...: the rebuild command, or its check, for many
// containers in one go. Each container gets one line, "PATH: TEXT", with the
// text the window's box would show: outcomes of the information kind on
// standard output, the rest on standard error.
#include "CliOptions.h"
#include "CommandLine.h"
#include "Console.h"
#include "Failures.h"
#include "FileAccess.h"
#include "FileList.h"
#include "FileNames.h"
#include "JobResults.h"
#include "JobRunner.h"
#include "Listing.h"
#include "OpenFiles.h"
#include "OutputEscaping.h"
#include "PathExpansion.h"
#include "ProgressLine.h"
#include "RebuildCommand.h"
#include "ReportQueue.h"
#include "SharedTables.h"
#include "TableCheck.h"
#include "TableFile.h"
#include "ZandorvikVersion.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

using namespace Zandorvik;

const char* const Usage = "Usage: zandorvik-cli [OPTION]... [--] PATH...\n"
                          "Rebuilds the .tbl file beside each IMD or FMB container PATH. A folder stands\n"
#ifdef _WIN32
                          "for the .imd and .fmb files in it; * and ? in a PATH's last part match files.\n"
#else
                          "for the .imd and .fmb files in it; the shell expands wildcards.\n"
#endif
                          "\n"
                          "  -r, --recursive        also every subfolder's containers, not through links\n"
                          "  -j, --jobs [N]         work on N containers at once (0 or none: one per\n"
                          "                         processor; at most twice the processors)\n"
                          "      --files-from FILE  also FILE's paths, one a line (\"-\": standard input)\n"
                          "  -0, --null             the paths in FILE end with NUL bytes (find -print0)\n"
                          "  -q, --quiet            print failures only: no warning, summary or progress\n"
                          "  -v, --verbose          add entries, packed and table bytes, ratio and time\n"
                          "  -t, --check            write nothing: tell whether each .tbl is up to date\n"
                          "  -l, --list             write nothing: list each container's entries, its .tbl\n"
                          "      --json             with -l, one JSON object a line, a container each\n"
                          "      --[no-]progress    always or never show progress (default: on a terminal)\n"
#ifdef _WIN32
                          "  -h, --help, /?         show this help\n"
#else
                          "  -h, --help             show this help\n"
#endif
                          "  -V, --version          show the program's name and version\n"
                          "\n"
                          "Prints \"PATH: TEXT\" per container in the order given, whatever -j says:\n"
                          "\"Succeed!\" and \"up to date\" on standard output, the rest, a warning for\n"
                          "containers that share a .tbl and a summary on standard error. Control\n"
#ifdef _WIN32
                          "characters and bytes not UTF-8 in a path show as \\n, \\r, \\t or \\xHH (\\x1b).\n"
#else
                          "characters, bytes not UTF-8 and \\ in paths show as \\n, \\r, \\t, \\xHH (\\x1b), \\\\.\n"
#endif
                          "Exit status: 0 when every container succeeded (or was up to date), 1 when\n"
                          "any did not or the output could not be written, 2 for a usage error.\n";

const char* const TryHelp = "Try 'zandorvik-cli --help'.\n";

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
TOutcome Rebuild(const std::string& Path, TRebuildObserver& Observer, TCompressor& Compressor, TPendingTable& Table)
{
    TPreparedRebuild Prepared = PrepareRebuild(Path, &Observer, SystemFiles(), Compressor);
    if (Prepared.Outcome == TRebuildOutcome::Cancelled)
        return {TJobResult::Failed, {}};
    Table = std::move(Prepared.Table);
    return {Prepared.Outcome == TRebuildOutcome::Succeeded ? TJobResult::Rebuilt : TJobResult::Failed,
            OutcomeMessage(Prepared.Outcome).Text};
}

TOutcome Check(const std::string& Path, TRebuildObserver& Observer)
{
    TCheckFindings Findings;
    const TCheckOutcome Outcome = CheckTable(Path, &Observer, &Findings);
    switch (Outcome) {
    case TCheckOutcome::UpToDate:
        return {TJobResult::UpToDate, CheckOutcomeText(Outcome)};
    case TCheckOutcome::Differs:
        return {TJobResult::Differs, std::string(CheckOutcomeText(Outcome)) +
                                         (Findings.Difference ? "; " + DescribeDifference(*Findings.Difference) : "")};
    case TCheckOutcome::NoTable:
        return {TJobResult::NoTable, CheckOutcomeText(Outcome)};
    case TCheckOutcome::TableDamaged:
        return {TJobResult::Damaged, CheckOutcomeText(Outcome)};
    case TCheckOutcome::FileMissing:
    case TCheckOutcome::NotAvailable:
        break;
    case TCheckOutcome::Cancelled:
        return {TJobResult::Failed, {}};
    }
    return {TJobResult::Failed, CheckOutcomeText(Outcome)};
}

// The length of the .tbl beside the container at Path, if it has one.
std::optional<std::int64_t> TableLength(const std::string& Path)
{
    try {
        return SystemFiles().OpenForReading(TableFileName(Path))->Size();
    } catch (const EFailure&) {
        return std::nullopt;
    }
}

// What -v adds to a container that was rebuilt or is up to date, as gzip -v
// does: what the walk packed, what the .tbl holds, and the time it took.
std::string Figures(const TRebuildProgress& Walk, std::optional<std::int64_t> Table, double Seconds)
{
    std::string Text = std::to_string(Walk.EntryCount) + (Walk.EntryCount == 1 ? " entry" : " entries") + ", packed " +
                       std::to_string(Walk.PackedBytes) + " bytes";
    if (Table) {
        char Ratio[32];
        std::snprintf(Ratio, sizeof Ratio, " (%.1f%%)",
                      Walk.PackedBytes > 0 ? 100.0 * static_cast<double>(*Table) / static_cast<double>(Walk.PackedBytes)
                                           : 0.0);
        Text += ", table " + std::to_string(*Table) + " bytes" + Ratio;
    }
    char Time[32];
    std::snprintf(Time, sizeof Time, ", %.2f s", Seconds);
    return Text + Time;
}

// One container's job: its result, the text of its line, and a rebuild's
// new table. Whatever runs out of memory on the way, the job says so.
TJobReport RunJob(const TCliOptions& Options, const TContainerJob& Job, TProgressLine& Progress, std::size_t Index,
                  TCompressor& Compressor) noexcept
{
    TJobReport Report;
    try {
        if (!Job.Failure.empty()) {
            Report.Text = Job.Failure;
            return Report;
        }
        const auto Start = std::chrono::steady_clock::now();
        Progress.Started(Index, EscapeForDisplay(Job.Path));
        TJobProgress Observer(Progress, Index);
        TOutcome Outcome;
        try {
            Outcome = Options.Action == TCliAction::Check ? Check(Job.Path, Observer)
                                                          : Rebuild(Job.Path, Observer, Compressor, Report.Table);
        } catch (...) {
            // The message, then where the walk met it.
            Outcome = {TJobResult::Failed, FailureDisplayText(std::current_exception(), true)};
        }
        Progress.Finished(Index);
        Report.Result = Outcome.Result;
        if (Passed(Outcome.Result) && Observer.CountPacksNothing())
            Report.Warning = EmptyCountWarning(Observer.Count());
        if (Options.Verbose && Passed(Outcome.Result) && !Outcome.Text.empty())
            Outcome.Text +=
                (Outcome.Text.back() == '!' ? " " : ", ") +
                Figures(Observer.Last(), Report.Table.Table ? Report.Table.Table->File().Size() : TableLength(Job.Path),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
        Report.Text = std::move(Outcome.Text);
    } catch (...) {
        Progress.Finished(Index);
        // A new table that did not get its line goes, its old .tbl kept.
        Report = TJobReport();
        Report.Text = FailureDisplayText(std::current_exception());
    }
    return Report;
}

// The key of the .tbl a job writes or reads; none for a job that does no work.
std::string TableKeyOf(const TContainerJob& Job)
{
    return Job.Failure.empty() ? FileKey(TableFileName(Job.Path)) : std::string();
}

TBatchJob BatchJobOf(const TContainerJob& Job)
{
    return {EscapeForDisplay(Job.Path), EscapeForDisplay(TableFileName(Job.Path)), TableKeyOf(Job),
            Job.Failure.empty() ? FileKey(Job.Path) : std::string()};
}

int RunBatch(const TCliOptions& Options, const std::vector<TContainerJob>& Jobs)
{
    TSharedTables Shared(
        Jobs.size(), [&](std::size_t Job) { return TableKeyOf(Jobs[Job]); },
        [&](std::size_t Job) { return BatchJobOf(Jobs[Job]); }, Options.Action == TCliAction::Check);
    TBatchSummary Summary;
    TProgressLine Progress(Options.Progress.value_or(!Options.Quiet && OutputIsTerminal(TOutput::Error)), Jobs.size());
    bool AllPassed = true;
    // Given back when a line cannot be printed for want of memory, so that
    // one saying so can be.
    std::unique_ptr<char[]> Reserve(new char[64 << 10]);
    const auto Print = [&](std::size_t Index, const TJobReport& Report) noexcept {
        AllPassed = AllPassed && Passed(Report.Result) && Report.NotDurable.empty();
        Summary.Add(Report.Result);
        const std::string& Path = Jobs[Index].Path;
        try {
            std::vector<TPrintedLine> Shown;
            if (!Report.Text.empty() && (!Passed(Report.Result) || !Options.Quiet))
                Shown.push_back({!Passed(Report.Result), Line(Path, Report.Text)});
            // Even under -q: the exit status tells of it.
            if (!Report.NotDurable.empty())
                Shown.push_back({true, "zandorvik-cli: warning: " + EscapeForDisplay(TableFileName(Path)) +
                                           " is in place, but its folder could not be flushed (" +
                                           EscapeForDisplay(Report.NotDurable) +
                                           "): it may not survive a power cut\n"});
            if (!Report.Warning.empty() && !Options.Quiet)
                Shown.push_back({true, "zandorvik-cli: warning: " + EscapeForDisplay(Path) + ": " +
                                           EscapeForDisplay(Report.Warning) + "\n"});
            const std::string Warning = Shared.Ended(Index, Passed(Report.Result));
            if (!Warning.empty() && !Options.Quiet)
                Shown.push_back({true, "zandorvik-cli: " + Warning + "\n"});
            Progress.Delivered(!Passed(Report.Result));
            Progress.Print(Shown);
            return;
        } catch (...) {
        }
        Reserve.reset();
        AllPassed = false;
        Progress.Delivered(true);
        try {
            Progress.Print({{true, Line(Path, "Out of memory.")}});
        } catch (...) {
            // Nothing can be printed: the exit status alone tells of it.
        }
        Reserve.reset(new (std::nothrow) char[64 << 10]);
    };
    // Enough tables that their flushes cost the disk little more than one
    // table's, few enough that their files fit and their lines come soon.
    const std::size_t GroupSize = TableGroupSize(OpenFileRoom(), Options.Jobs);
    TReportQueue Reports(SystemFiles(), GroupSize, Print);
    // What each worker keeps from one container to the next.
    std::vector<TCompressor> Compressors(std::max(Options.Jobs, 1u));
    RunJobs(
        Jobs.size(), [&](std::size_t Job) { return Shared.Earlier(Job); }, Options.Jobs,
        [&](std::size_t Index, unsigned Worker) {
            return RunJob(Options, Jobs[Index], Progress, Index, Compressors[Worker]);
        },
        [&, Delivered = std::size_t(0)](TJobReport&& Report) mutable { Reports.Add(Delivered++, std::move(Report)); },
        [&] { Reports.Settle(); }, 2 * GroupSize);
    if (Jobs.size() > 1 && !Options.Quiet)
        Progress.Print({{true, Summary.Line(Options.Action == TCliAction::Check) + "\n"}});
    return AllPassed ? 0 : 1;
}

int Run(const std::vector<std::string>& Arguments)
{
    TCliOptions Options;
    try {
        Options = ParseArguments(Arguments, std::thread::hardware_concurrency());
    } catch (const EUsageError& Error) {
        WriteOutput(TOutput::Error, "zandorvik-cli: " + EscapeForDisplay(Error.what()) + "\n" + TryHelp);
        return 2;
    }
    if (Options.Action == TCliAction::Help) {
        WriteOutput(TOutput::Standard, Usage);
        return 0;
    }
    if (Options.Action == TCliAction::Version) {
        WriteOutput(TOutput::Standard, "zandorvik-cli " ZANDORVIK_VERSION_TEXT "\n");
        return 0;
    }
    try {
        Options.Paths = AllPaths(Options);
    } catch (const EListError& Error) {
        WriteOutput(TOutput::Error, "zandorvik-cli: " + EscapeForDisplay(Error.what()) + "\n");
        return 2;
    }
    for (const std::string& Warning : Options.Warnings)
        if (!Options.Quiet)
            WriteOutput(TOutput::Error, "zandorvik-cli: warning: " + EscapeForDisplay(Warning) + "\n");

    const std::vector<TContainerJob> Jobs = ExpandPaths(Options.Paths, Options.Recursive);
    if (Options.Action == TCliAction::List)
        return ListContainers(Jobs, Options.Json);
    return RunBatch(Options, Jobs);
}

} // namespace

int main(int Argc, char** Argv)
{
    StartOutput();
    int Status = 1;
    try {
        Status = Run(ProgramArguments(Argc, Argv));
    } catch (...) {
        // Memory ran out before the batch could start, or after its last
        // line: every table it had not put in place was left as it was.
        WriteOutput(TOutput::Error, "zandorvik-cli: Out of memory.\n");
    }
    const bool Written = FinishOutput();
    HoldOwnConsole();
    return Written || Status != 0 ? Status : 1;
}
