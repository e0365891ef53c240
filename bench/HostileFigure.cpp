#include "HostileFigure.h"

#include "GeneratedContainers.h"
#include "Goals.h"

#include "TableFile.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ZandorvikBench {

namespace {

// `ulimit -v` of the limited runs.
constexpr std::int64_t AddressSpaceKiB = 200000;
// A run still going after this is killed: it has long missed its goal.
constexpr double Timeout = 120;

struct TCase {
    const char* Name;
    const char* Description;
    std::function<void(const std::string&)> Generate;
    TGoal Seconds;
    // --check, of the table the generator put beside the container.
    bool Check;
};

// The text the program printed for Path: its line without "PATH: ", or the
// whole first line when it has another form.
std::string OutcomeText(const std::string& Output, const std::string& Path)
{
    std::string Line = Output.substr(0, Output.find('\n'));
    if (Line.compare(0, Path.size() + 2, Path + ": ") == 0)
        Line.erase(0, Path.size() + 2);
    return Line;
}

} // namespace

bool HostileFigure(const TBench& Bench)
{
    const TCase Cases[] = {
        {"empty-entry.imd", "64 bytes, count 2^31-1, one entry R = 0, L = 0", GenerateEndlessEmptyEntry,
         HostileSecondsGoal, false},
        {"repeated-entry.imd", "one entry of 1 MiB of incompressible data, R = 0, count 2^31-1",
         [](const std::string& Path) { GenerateEndlessEntry(Path, static_cast<std::int32_t>(1 * MiB)); },
         HostileSecondsGoal, false},
        {"reading-to-the-end.fmb",
         "1 MiB, 2,040 entries whose data runs to the end of the file, then one of 2^31-1 bytes",
         [](const std::string& Path) { GenerateReadingToTheEnd(Path, 2040); }, HeaderDecidedSecondsGoal, false},
        {"inflating-table.fmb", "--check of a .tbl of 1 GiB of zeros behind a header of 12,345 bytes",
         [](const std::string& Path) {
             GenerateChain(Path, 10, false);
             GenerateInflatingTable(Zandorvik::TableFileName(Path));
         },
         HeaderDecidedSecondsGoal, true},
    };
    for (const TCase& Case : Cases) {
        const std::string Path = Bench.Directory / Case.Name;
        Case.Generate(Path);
        std::printf("hostile %s: %s\n", Case.Name, Case.Description);
        std::vector<std::string> Arguments{Bench.Cli};
        if (Case.Check)
            Arguments.push_back("--check");
        Arguments.push_back(Path);
        for (const bool Limited : {false, true}) {
            TChildLimits Limits;
            Limits.TimeoutSeconds = Timeout;
            Limits.AddressSpaceBytes = Limited ? AddressSpaceKiB * KiB : 0;
            const TChildRun Run = RunProgram(Arguments, Limits);
            // A failure it reports is an ending; a crash or a kill is not.
            const bool Ended = !Run.TimedOut && Run.Signal == 0 && (Run.ExitCode == 0 || Run.ExitCode == 1);
            std::printf("  %s: %s, \"%s\"\n",
                        Limited ? ("under ulimit -v " + std::to_string(AddressSpaceKiB)).c_str() : "without a limit",
                        Run.Ending().c_str(), OutcomeText(Run.Output, Path).c_str());
            PrintGoal("ends within", Case.Seconds,
                      {Run.WallSeconds, 1, Format(" (cpu %.1f s)", Run.CpuSeconds), Ended});
            PrintGoal("peak memory", MemoryGoal, {MebiBytes(Run.PeakBytes), 1});
        }
        RemoveWithTable(Path);
    }
    return true;
}

} // namespace ZandorvikBench
