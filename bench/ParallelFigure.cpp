/*
 * Measures whether two jobs beat one on eight 32 MiB containers. A probe run first checks that the
 * CLI accepts -j. The eight containers are then generated with seeds that differ by index, and -j
 * 1 and -j 2 runs take turns over all of them. Best times are printed, and the -j 2 to -j 1 ratio
 * is set against ParallelGoal. The containers and their tables are removed at the end.
 */
#include "ParallelFigure.h"

#include "Descriptor.h"
#include "GeneratedContainers.h"
#include "Goals.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ZandorvikBench {

bool ParallelFigure(const TBench& Bench)
{
    std::printf("parallel: 8 containers of 32 MiB, zandorvik-cli -j 2 against -j 1, which uses every processor\n");
    // Probes with a path that is not there; only exit code 2 is taken as a missing -j, so the 1
    // from the missing file goes on.
    const TChildRun Probe = RunProgram({Bench.Cli, "-j", "1", Bench.Directory / "probe-none.imd"});
    if (Probe.ExitCode == 2) {
        std::printf("  skipped: zandorvik-cli has no -j\n");
        return true;
    }
    const auto Start = std::chrono::steady_clock::now();
    std::vector<std::string> Paths;
    for (int Index = 1; Index <= 8; ++Index) {
        Paths.push_back(Bench.Directory / ("part" + std::to_string(Index) + ".imd"));
        // The base seed plus Index gives each container its own bytes, and the same bytes on every
        // run.
        GenerateRealistic(Paths.back(), 32 * MiB, 0x5A4E44 + static_cast<std::uint64_t>(Index));
    }
    std::printf("  generated in %.1f s\n", SecondsSince(Start));

    TTimedRuns Jobs[2];
    // Which 0 runs -j 1 and Which 1 runs -j 2, the job count being Which + 1.
    const bool Ran = TakeTurns(Bench.Runs, 2, [&](int Which) {
        for (const std::string& Path : Paths)
            WarmCache(Path);
        const std::string Count = std::to_string(Which + 1);
        std::vector<std::string> Arguments{Bench.Cli, "-j", Count};
        Arguments.insert(Arguments.end(), Paths.begin(), Paths.end());
        return Jobs[Which].AddSucceeded(RunProgram(Arguments), "zandorvik-cli -j " + Count);
    });
    if (!Ran)
        return false;
    for (int Index = 0; Index < 2; ++Index)
        std::printf("  -j %d                   %.3f s wall, %.3f s cpu, best of %d, peak memory %.1f MiB\n", Index + 1,
                    Jobs[Index].BestWall, Jobs[Index].BestCpu, Bench.Runs, MebiBytes(Jobs[Index].PeakBytes));
    // Uses best wall times, not medians: 5.0 s at -j 2 over 5.2 s at -j 1 gives 0.962, under the
    // 1.00 limit.
    PrintGoal("-j 2 time", ParallelGoal, {Jobs[1].BestWall / Jobs[0].BestWall, 3, " of -j 1"});
    for (const std::string& Path : Paths)
        RemoveWithTable(Path);
    return true;
}

} // namespace ZandorvikBench
