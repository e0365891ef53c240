/*
 * Times a -l listing of a million tiny entries against their rebuild, in runs that take turns. The
 * listing's output goes to /dev/null. It prints the median times of both kinds, the listing's
 * ratio to the rebuild and the listing's peak memory, then removes the container and the table the
 * rebuild wrote.
 */
#include "ListingFigure.h"

#include "Descriptor.h"
#include "GeneratedContainers.h"
#include "Goals.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ZandorvikBench {

bool ListingFigure(const TBench& Bench)
{
    const std::string Path = Bench.Directory / "listing.imd";
    const TChainedContainer Container = GenerateTiny(Path, 1000000);
    std::printf("listing: %lld entries, %.1f MiB\n", static_cast<long long>(Container.Entries),
                MebiBytes(Container.FileSize));
    TTimedRuns Rebuild;
    TTimedRuns Listed;
    // Which 0 is the listing and 1 the rebuild; each round swaps which of them goes first.
    const bool Ran = TakeTurns(Bench.Runs, 2, [&](int Which) {
        // Both kinds start after the same WarmCache of the container, so neither gains from the
        // other's reads.
        WarmCache(Path);
        const bool Listing = Which == 0;
        TChildLimits Limits;
        // Only the listing's output is sent to null.
        Limits.OutputToNull = Listing;
        const TChildRun Done = RunProgram(Listing ? std::vector<std::string>{Bench.Cli, "-l", Path}
                                                  : std::vector<std::string>{Bench.Cli, Path},
                                          Limits);
        return (Listing ? Listed : Rebuild).AddSucceeded(Done, Listing ? "listing" : "rebuild");
    });
    if (!Ran)
        return false;
    std::printf("  rebuild                %.3f s wall, %.3f s cpu, median of %d\n", Rebuild.Wall(), Rebuild.Cpu(),
                Bench.Runs);
    std::printf("  -l, to /dev/null       %.3f s wall, %.3f s cpu, median of %d\n", Listed.Wall(), Listed.Cpu(),
                Bench.Runs);
    // A ratio of medians: a 0.9 s listing against a 0.6 s rebuild gives 1.5, exactly the limit, so
    // it passes.
    PrintGoal("-l against the walk", ListingGoal, {Listed.Wall() / Rebuild.Wall(), 2});
    // Only the listing's peak memory is set against a goal here.
    PrintGoal("-l peak memory", MemoryGoal, {MebiBytes(Listed.PeakBytes), 1});
    RemoveWithTable(Path);
    return true;
}

} // namespace ZandorvikBench
