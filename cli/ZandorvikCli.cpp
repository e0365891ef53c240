// zandorvik-cli PATH...: the rebuild command, or its check, for many
// containers in one go. Each container gets one line, "PATH: TEXT", with the
// text the window's box would show: outcomes of the information kind on
// standard output, the rest on standard error.
#include "Batch.h"
#include "CliOptions.h"
#include "CommandLine.h"
#include "Console.h"
#include "FileList.h"
#include "InterruptRegistry.h"
#include "Listing.h"
#include "OutputEscaping.h"
#include "PathExpansion.h"
#include "Processors.h"
#include "ZandorvikVersion.h"

#include <algorithm>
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
                          "  -r, --recursive        also every subfolder's containers, not through links\n"
                          "  -j, --jobs [N]         work on N containers at once (0 or none: one per\n"
                          "                         processor; at most twice the processors)\n"
                          "      --files-from FILE  also FILE's paths, one a line (\"-\": standard input)\n"
                          "  -0, --null             the paths in FILE end with NUL bytes (find -print0)\n"
                          "  -q, --quiet            print only failures and tables a power cut may cost\n"
                          "  -v, --verbose          add entries, packed and table bytes, ratio and time\n"
                          "  -t, --check            write nothing: tell whether each .tbl is up to date\n"
                          "  -l, --list             write nothing: list each container's entries, its .tbl\n"
                          "      --json             with -l, one JSON object a line, a container each\n"
                          "      --[no-]progress    always or never show progress (default: on a terminal)\n"
                          "      --[no-]repeat      likewise, name each failure again after the summary\n"
#ifdef _WIN32
                          "  -h, --help, /?         show this help\n"
#else
                          "  -h, --help             show this help\n"
#endif
                          "  -V, --version          show the program's name and version\n"
                          "\n"
                          "Prints \"PATH: TEXT\" per container in the order given: \"Succeed!\" and \"up to\n"
                          "date\" on standard output, the rest, warnings and a summary on standard\n"
                          "error. Control "
#ifdef _WIN32
                          "characters and bytes not UTF-8 in a path show as \\n, \\t, \\x1b.\n"
#else
                          "characters, bytes not UTF-8 and \\ show as \\n, \\r, \\t, \\x1b, \\\\.\n"
#endif
                          "Exit status: 0 when all succeeded (or were up to date); 1 when any did not,\n"
                          "a table may not survive a power cut, or output failed; 2 for a usage error.\n";

const char* const TryHelp = "Try 'zandorvik-cli --help'.\n";

// The most paths, and bytes of them, a batch takes from its lists at a time.
constexpr std::size_t PiecePaths = 16384;
constexpr std::size_t PieceBytes = 4 << 20;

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
    const auto ListFailed = [](const EListError& Error) {
        WriteOutput(TOutput::Error, "zandorvik-cli: " + EscapeForDisplay(Error.what()) + "\n");
        return 2;
    };
    std::optional<TPathSource> Source;
    try {
        Source.emplace(Options);
    } catch (const EListError& Error) {
        return ListFailed(Error);
    }
    for (const std::string& Warning : Options.Warnings)
        if (!Options.Quiet)
            WriteOutput(TOutput::Error, "zandorvik-cli: warning: " + EscapeForDisplay(Warning) + "\n");

    // A piece of the paths at a time, so that a list of any length takes
    // the memory of one piece; a list that fails further on stops the batch
    // there, with what was done before it.
    std::optional<EListError> ListFailure;
    const auto NextJobs = [&] {
        try {
            return ExpandPaths(Source->Next(PiecePaths, PieceBytes), Options.Recursive);
        } catch (const EListError& Error) {
            ListFailure = Error;
            return std::vector<TContainerJob>();
        }
    };
    int Status = 0;
    if (Options.Action == TCliAction::List) {
        for (std::vector<TContainerJob> Jobs; !(Jobs = NextJobs()).empty();)
            Status = std::max(Status, ListContainers(Jobs, Options.Json));
    } else {
        CatchInterrupts();
        TBatchTotals Totals;
        for (std::vector<TContainerJob> Jobs; !BatchStopping() && !(Jobs = NextJobs()).empty();)
            TBatch(Options, Jobs, Totals, Source->Ended()).Run();
        Status = FinishBatch(Options, Totals);
    }
    return ListFailure ? ListFailed(*ListFailure) : Status;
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
    if (CaughtInterrupt() != 0)
        EndInterrupted();
    HoldOwnConsole();
    return Written || Status != 0 ? Status : 1;
}
