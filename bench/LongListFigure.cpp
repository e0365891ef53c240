#include "LongListFigure.h"

#include "Goals.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ZandorvikBench {

bool LongListFigure(const TBench& Bench)
{
    // Paths of containers that are not there: each job is a line and no
    // more, so that what is measured is the list and the batch's own work.
    const int Lines = 1000000;
    const std::string List = Bench.Directory / "long-list.txt";
    {
        std::ofstream Out(List, std::ios::binary);
        for (int Line = 0; Line < Lines; ++Line)
            Out << (Bench.Directory / "gone" / ("c" + std::to_string(Line) + ".imd")).string() << '\n';
    }
    std::printf("long list: %d lines, %.1f MiB\n", Lines,
                MebiBytes(static_cast<std::int64_t>(std::filesystem::file_size(List))));
    TTimedRuns Runs;
    const bool Ran = TakeTurns(Bench.Runs, 1, [&](int) {
        TChildLimits Limits;
        Limits.OutputToNull = true;
        const TChildRun Done = RunProgram({Bench.Cli, "-q", "-j", "2", "--files-from", List}, Limits);
        // Every container is missing: each fails, and the batch with them.
        if (Done.ExitCode != 1) {
            std::printf("  the list FAILED (%s): %s\n", Done.Ending().c_str(), Done.Output.substr(0, 400).c_str());
            return false;
        }
        Runs.Add(Done);
        return true;
    });
    std::filesystem::remove(List);
    if (!Ran)
        return false;
    std::printf("  --files-from, -j 2     %.3f s wall, %.3f s cpu, median of %d\n", Runs.Wall(), Runs.Cpu(),
                Bench.Runs);
    PrintGoal("a million-line list", LongListSecondsGoal, {Runs.Wall(), 1});
    PrintGoal("its peak memory", MemoryGoal, {MebiBytes(Runs.PeakBytes), 1});
    return true;
}

} // namespace ZandorvikBench
