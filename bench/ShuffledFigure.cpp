/*
 * Times the rebuild of generated chains of 16-byte entries, in file order and in shuffled order,
 * printing each chain's best wall and cpu seconds and peak memory. The two 200,000-entry chains
 * differ only in order, so their wall ratio is the cost of the jumps, while the 2,000,000-entry
 * chain is judged on its seconds alone.
 */
#include "ShuffledFigure.h"

#include "Descriptor.h"
#include "GeneratedContainers.h"
#include "Goals.h"

#include <cstdio>
#include <string>

namespace ZandorvikBench {

bool ShuffledFigure(const TBench& Bench)
{
    struct TChain {
        std::int32_t Entries;
        bool Shuffled;
        TTimedRuns Runs;
    };
    TChain Chains[] = {{200000, false, {}}, {200000, true, {}}, {2000000, true, {}}};
    for (TChain& Chain : Chains) {
        // Every chain reuses one path: it and its table are removed before the next chain is
        // generated.
        const std::string Path = Bench.Directory / "chain.fmb";
        GenerateChain(Path, Chain.Entries, Chain.Shuffled);
        for (int Run = 0; Run < Bench.Runs; ++Run) {
            WarmCache(Path);
            // A failed rebuild ends the figure with false before any goal is printed.
            if (!Chain.Runs.AddSucceeded(RunProgram({Bench.Cli, Path}), "rebuild"))
                return false;
        }
        std::printf("shuffled: %d entries of 16 bytes in %s order: %.3f s wall, %.3f s cpu, best of %d, peak "
                    "memory %.1f MiB\n",
                    Chain.Entries, Chain.Shuffled ? "shuffled" : "file", Chain.Runs.BestWall, Chain.Runs.BestCpu,
                    Bench.Runs, MebiBytes(Chain.Runs.PeakBytes));
        RemoveWithTable(Path);
    }
    PrintGoal("200,000 shuffled", ShuffledRatioGoal,
              {Chains[1].Runs.BestWall / Chains[0].Runs.BestWall, 2, " file order"});
    std::printf("  %-22s cpu ratio %.2f\n", "", Chains[1].Runs.BestCpu / Chains[0].Runs.BestCpu);
    PrintGoal("2,000,000 shuffled", ShuffledSecondsGoal, {Chains[2].Runs.BestWall, 3});
    return true;
}

} // namespace ZandorvikBench
