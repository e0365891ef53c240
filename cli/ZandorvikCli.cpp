// zandorvik-cli PATH...: the rebuild command, or its check, for many
// containers in one go. Each container gets one line, "PATH: TEXT", with the
// text the window's box would show: outcomes of the information kind on
// standard output, the rest on standard error.
#include "CliOptions.h"
#include "CommandLine.h"
#include "Console.h"
#include "Failures.h"
#include "FileAccess.h"
#include "FileNames.h"
#include "JobResults.h"
#include "JobRunner.h"
#include "OpenFiles.h"
#include "OutputEscaping.h"
#include "PathExpansion.h"
#include "Processors.h"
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
#include <deque>
#include <optional>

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
                          "  -r, --recursive  also take the containers of every subfolder (not through\n"
                          "                   links to folders)\n"
                          "  -j, --jobs [N]   work on up to N containers at once (default 1; 0 or none:\n"
                          "                   one per processor; at most twice the processors)\n"
                          "  -q, --quiet      print failures only: no warning, no summary\n"
                          "  -v, --verbose    add entries, packed and table bytes, ratio and time\n"
                          "  -t, --check      write nothing: tell for each container whether its .tbl is\n"
                          "                   \"up to date\", \"differs from its container\", has \"no table\"\n"
                          "                   or \"table is damaged\"\n"
#ifdef _WIN32
                          "  -h, --help, /?   show this help\n"
#else
                          "  -h, --help       show this help\n"
#endif
                          "  -V, --version    show the program's name and version\n"
                          "\n"
                          "Prints \"PATH: TEXT\" for each container in the order given, whatever -j says:\n"
                          "\"Succeed!\" and \"up to date\" on standard output, the rest on standard error,\n"
                          "then a summary when there are several. Containers that share a .tbl (x.imd,\n"
                          "x.fmb) get a warning. Control characters and bytes that are not UTF-8 in a\n"
#ifdef _WIN32
                          "path are shown as \\n, \\r, \\t or \\xHH (\\x1b, \\xff).\n"
#else
                          "path are shown as \\n, \\r, \\t or \\xHH (\\x1b, \\xff), a backslash as \\\\.\n"
#endif
                          "On a terminal, a container that takes over a second shows its progress.\n"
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
    const TCheckOutcome Outcome = CheckTable(Path, &Observer);
    switch (Outcome) {
    case TCheckOutcome::UpToDate:
        return {TJobResult::UpToDate, CheckOutcomeText(Outcome)};
    case TCheckOutcome::Differs:
        return {TJobResult::Differs, CheckOutcomeText(Outcome)};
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
        return OpenContainerFile(TableFileName(Path))->Size();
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

// One container's job; a rebuild's new table goes to Table.
TJobReport RunJob(const TCliOptions& Options, const TContainerJob& Job, TProgressLine& Progress, std::size_t Index,
                  TCompressor& Compressor, TPendingTable& Table)
{
    if (!Job.Failure.empty())
        return {{{true, Line(Job.Path, Job.Failure)}}, TJobResult::Failed};
    const auto Start = std::chrono::steady_clock::now();
    Progress.Started(Index, EscapeForDisplay(Job.Path));
    TJobProgress Observer(Progress, Index);
    TOutcome Outcome;
    try {
        Outcome = Options.Action == TCliAction::Check ? Check(Job.Path, Observer)
                                                      : Rebuild(Job.Path, Observer, Compressor, Table);
    } catch (const std::exception& Failure) {
        Outcome = {TJobResult::Failed, FailureDisplayText(Failure.what())};
    }
    Progress.Finished(Index);
    TJobReport Report{{}, Outcome.Result};
    if (Outcome.Text.empty())
        return Report;
    if (Options.Verbose && Passed(Outcome.Result))
        Outcome.Text += (Outcome.Text.back() == '!' ? " " : ", ") +
                        Figures(Observer.Last(), Table.Table ? Table.Table->File().Size() : TableLength(Job.Path),
                                std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    Report.Lines.push_back({!Passed(Outcome.Result), Line(Job.Path, Outcome.Text)});
    return Report;
}

std::vector<TBatchJob> BatchJobs(const std::vector<TContainerJob>& Jobs)
{
    std::vector<TBatchJob> Batch;
    for (const TContainerJob& Job : Jobs) {
        const std::string Table = TableFileName(Job.Path);
        if (Job.Failure.empty())
            Batch.push_back({EscapeForDisplay(Job.Path), EscapeForDisplay(Table), FileKey(Table), FileKey(Job.Path)});
        else
            Batch.push_back({EscapeForDisplay(Job.Path), EscapeForDisplay(Table), {}, {}});
    }
    return Batch;
}

int Run(const std::vector<std::string>& Arguments)
{
    TCliOptions Options;
    try {
        Options = ParseArguments(Arguments, UsableProcessors());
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

    const std::vector<TContainerJob> Jobs = ExpandPaths(Options.Paths, Options.Recursive);
    const std::vector<TBatchJob> Batch = BatchJobs(Jobs);
    std::vector<std::string> Keys;
    for (const TBatchJob& Job : Batch)
        Keys.push_back(Job.TableKey);
    TSharedTables Shared(Batch, Options.Action == TCliAction::Check);
    TBatchSummary Summary;
    TProgressLine Progress(!Options.Quiet && OutputIsTerminal(TOutput::Error));
    bool AllPassed = true;
    std::size_t Delivered = 0;
    // Enough tables that their flushes cost the disk little more than one
    // table's, few enough that their files fit and their lines come soon.
    const std::size_t GroupSize = TableGroupSize(OpenFileRoom(), Options.Jobs);
    TReportQueue Reports(
        SystemFiles(), GroupSize,
        [&](const TJobReport& Report) {
            AllPassed = AllPassed && Passed(Report.Result);
            Summary.Add(Report.Result);
            std::vector<TPrintedLine> Shown;
            for (const TPrintedLine& Printed : Report.Lines)
                if (Printed.Failure || !Options.Quiet)
                    Shown.push_back(Printed);
            const std::string Warning = Shared.Ended(Delivered++, Passed(Report.Result));
            if (!Warning.empty() && !Options.Quiet)
                Shown.push_back({true, "zandorvik-cli: " + Warning + "\n"});
            Progress.Print(Shown);
        },
        [&](std::size_t Index, const std::string& Message) {
            return TJobReport{{{true, Line(Jobs[Index].Path, FailureDisplayText(Message))}}, TJobResult::Failed};
        });
    // What each worker keeps from one container to the next, and each job's
    // new table on its way from its worker to the queue. The workers share
    // the processors: each compresses a large table on its share of them,
    // all of them at -j 1, one (zlib's own deflate) at one job per processor.
    const unsigned Workers = std::max(Options.Jobs, 1u);
    std::deque<TCompressor> Compressors;
    for (unsigned Worker = 0; Worker < Workers; ++Worker)
        Compressors.emplace_back(std::max(UsableProcessors() / Workers, 1u));
    std::vector<TPendingTable> Tables(Jobs.size());
    std::size_t Queued = 0;
    RunJobs(
        Keys, Options.Jobs,
        [&](std::size_t Index, unsigned Worker) {
            return RunJob(Options, Jobs[Index], Progress, Index, Compressors[Worker], Tables[Index]);
        },
        [&](const TJobReport& Report) {
            Reports.Add(Queued, Report, std::move(Tables[Queued]));
            ++Queued;
        },
        [&] { Reports.Settle(); }, 2 * GroupSize);
    if (Jobs.size() > 1 && !Options.Quiet)
        Progress.Print({{true, Summary.Line(Options.Action == TCliAction::Check) + "\n"}});
    return AllPassed ? 0 : 1;
}

} // namespace

int main(int Argc, char** Argv)
{
    StartOutput();
    const int Status = Run(ProgramArguments(Argc, Argv));
    const bool Written = FinishOutput();
    HoldOwnConsole();
    return Written || Status != 0 ? Status : 1;
}
