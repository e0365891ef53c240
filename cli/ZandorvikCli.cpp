// zandorvik-cli PATH...: the rebuild command, or its check, for many
// containers in one go. Each container gets one line, "PATH: TEXT", with the
// text the window's box would show: outcomes of the information kind on
// standard output, the rest on standard error.
#include "CliOptions.h"
#include "CommandLine.h"
#include "Console.h"
#include "Failures.h"
#include "FileNames.h"
#include "JobRunner.h"
#include "OutputEscaping.h"
#include "PathExpansion.h"
#include "ProgressLine.h"
#include "RebuildCommand.h"
#include "TableCheck.h"
#include "TableFile.h"
#include "ZandorvikVersion.h"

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
                          "  -r, --recursive  also take the containers of every subfolder (not through\n"
                          "                   links to folders)\n"
                          "  -j, --jobs [N]   work on up to N containers at once (default 1; -j alone:\n"
                          "                   one per processor); the output stays the same\n"
                          "  -q, --quiet      print failures only\n"
                          "      --check      write nothing: tell for each container whether its .tbl is\n"
                          "                   \"up to date\", \"differs from its container\", has \"no table\"\n"
                          "                   or \"table is damaged\"\n"
#ifdef _WIN32
                          "  -h, --help, /?   show this help\n"
#else
                          "  -h, --help       show this help\n"
#endif
                          "      --version    show the program's name and version\n"
                          "\n"
                          "Prints \"PATH: TEXT\" for each container, in the order given: \"Succeed!\" and\n"
                          "\"up to date\" on standard output, anything else on standard error. In a path,\n"
                          "control characters and bytes that are not UTF-8 are shown as \\n, \\r, \\t or\n"
#ifdef _WIN32
                          "\\xHH (\\x1b, \\xff), so that each line is one path.\n"
#else
                          "\\xHH (\\x1b, \\xff), and a backslash as \\\\, so that each line is one path.\n"
#endif
                          "On a terminal, a container that takes over a second shows its progress.\n"
                          "Exit status: 0 when every container succeeded (or was up to date), 1 when\n"
                          "any did not or the output could not be written, 2 for a usage error.\n";

std::string Line(const std::string& Path, const std::string& Text)
{
    return EscapeForDisplay(Path) + ": " + EscapeForDisplay(Text) + "\n";
}

// Keeps the line the window would show in its box.
class TReportBox : public TMessageBox {
public:
    TReportBox(const std::string& Path, TJobReport& Report) : FPath(Path), FReport(Report) {}
    void Show(const std::string& Text, const std::string&, TMessageIcon Icon) override
    {
        FReport.Lines.push_back({Icon != TMessageIcon::Information, Line(FPath, Text)});
    }

private:
    const std::string& FPath;
    TJobReport& FReport;
};

TJobReport Rebuild(const std::string& Path, TRebuildObserver& Observer)
{
    TJobReport Report;
    TReportBox Box(Path, Report);
    Report.Passed = RebuildTable(Path, Box, &Observer) == TRebuildOutcome::Succeeded;
    return Report;
}

TJobReport Check(const std::string& Path, TRebuildObserver& Observer)
{
    TJobReport Report;
    const TCheckOutcome Outcome = CheckTable(Path, &Observer);
    Report.Passed = CheckPassed(Outcome);
    if (Outcome != TCheckOutcome::Cancelled)
        Report.Lines.push_back({!Report.Passed, Line(Path, CheckOutcomeText(Outcome))});
    return Report;
}

TJobReport RunJob(const TCliOptions& Options, const TContainerJob& Job, TProgressLine& Progress, std::size_t Index)
{
    if (!Job.Failure.empty())
        return {{{true, Line(Job.Path, Job.Failure)}}, false};
    Progress.Started(Index, EscapeForDisplay(Job.Path));
    TJobProgress Observer(Progress, Index);
    TJobReport Report;
    try {
        Report = Options.Action == TCliAction::Check ? Check(Job.Path, Observer) : Rebuild(Job.Path, Observer);
    } catch (const std::exception& Failure) {
        Report = {{{true, Line(Job.Path, FailureDisplayText(Failure.what()))}}, false};
    }
    Progress.Finished(Index);
    return Report;
}

// The .tbl a job writes or reads, in a form that two spellings of one path share.
std::vector<std::string> TableKeys(const std::vector<TContainerJob>& Jobs)
{
    std::vector<std::string> Keys;
    for (const TContainerJob& Job : Jobs)
        Keys.push_back(Job.Failure.empty() ? PathIdentity(TableFileName(Job.Path)) : std::string());
    return Keys;
}

int Run(const std::vector<std::string>& Arguments)
{
    TCliOptions Options;
    try {
        Options = ParseArguments(Arguments, std::thread::hardware_concurrency());
    } catch (const EUsageError& Error) {
        WriteOutput(TOutput::Error, "zandorvik-cli: " + EscapeForDisplay(Error.what()) + "\n" + Usage);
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
    TProgressLine Progress(!Options.Quiet && OutputIsTerminal(TOutput::Error));
    bool AllPassed = true;
    RunJobs(
        TableKeys(Jobs), Options.Jobs, [&](std::size_t Index) { return RunJob(Options, Jobs[Index], Progress, Index); },
        [&](const TJobReport& Report) {
            AllPassed = AllPassed && Report.Passed;
            std::vector<TPrintedLine> Shown;
            for (const TPrintedLine& Printed : Report.Lines)
                if (Printed.Failure || !Options.Quiet)
                    Shown.push_back(Printed);
            Progress.Print(Shown);
        });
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
