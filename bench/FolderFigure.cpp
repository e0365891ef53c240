/*
 * Measures the per-container cost of rebuilding folders of many small generated containers.
 * SmallFolder generates 5,000, rebuilds them once and checks every table, then times -j 1, -j 2, a
 * bare rebuild and, when pigz is present, pigz over all the packed tables as one stream, in rounds
 * that take turns, and prints medians and goal ratios. LargeFolder then generates 100,000 and
 * times four command runs one after another, the first making the tables the next three replace.
 */
#include "FolderFigure.h"

#include "BareRebuild.h"
#include "BenchError.h"
#include "Descriptor.h"
#include "GeneratedContainers.h"
#include "GeneratedTable.h"
#include "Goals.h"
#include "LimitCommands.h"

#include "TableFile.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>

namespace ZandorvikBench {

namespace {

// Generates Count small containers in Folder, their packed tables one after
// another at PackedPath when it is given.
std::vector<TChainedContainer> GenerateFolder(const std::filesystem::path& Folder, int Count,
                                              const std::string& PackedPath)
{
    const auto Start = std::chrono::steady_clock::now();
    std::filesystem::create_directories(Folder);
    std::vector<TChainedContainer> Containers;
    std::optional<TDescriptor> Packed;
    if (!PackedPath.empty())
        Packed.emplace(OpenFile(PackedPath, O_WRONLY | O_CREAT | O_TRUNC));
    std::int64_t Bytes = 0;
    for (int Index = 0; Index < Count; ++Index) {
        char Name[32];
        // Even indices get .imd names and odd ones .fmb; each index gets its own fixed seed, so
        // the folder is the same on every run.
        std::snprintf(Name, sizeof Name, "c%06d.%s", Index, Index % 2 == 0 ? "imd" : "fmb");
        Containers.push_back(GenerateSmall(Folder / Name, 0xF01D + static_cast<std::uint64_t>(Index) * 2 +
                                                              static_cast<std::uint64_t>(Index % 2)));
        Bytes += Containers.back().FileSize;
        // Tables are appended in container order, giving pigz all the packed bytes as one stream.
        if (Packed)
            AppendPackedTable(Containers.back(), *Packed);
    }
    std::printf("  %d containers, %.1f MB, generated in %.1f s\n", Count, double(Bytes) / 1e6, SecondsSince(Start));
    return Containers;
}

// 5,000 containers at one job and at two, against the least work with a
// file for each and against pigz, medians of rounds that take turns.
bool SmallFolder(const TBench& Bench)
{
    const std::filesystem::path Folder = Bench.Directory / "folder";
    const std::string PackedPath = Bench.Directory / "folder.packed";
    const std::string PigzPath = Folder / "folder.zz";
    const bool WithPigz = HavePigz();
    std::printf("folder: 5,000 containers of 1 to 5 entries of 0.5 to 8 KiB\n");
    // The packed file is written only when pigz will read it.
    const std::vector<TChainedContainer> Containers = GenerateFolder(Folder, 5000, WithPigz ? PackedPath : "");

    // The first rebuild makes the tables, which every round then replaces.
    const TChildRun First = RunProgram({Bench.Cli, "-q", Folder});
    // A failed first rebuild, or a check that finds no table, ends the figure before any timing.
    if (!Succeeded(First, "rebuild") || CheckRebuiltTables(Containers) == 0)
        return false;
    std::printf("  first rebuild: %.3f s wall, %.3f s cpu; every table checked\n", First.WallSeconds, First.CpuSeconds);

    TTimedRuns Jobs[2];
    TTimedRuns Pigz;
    TTimedRuns Bare;
    // Four kinds of run when pigz exists, otherwise three: Which 0 and 1 are -j 1 and -j 2, 2 is
    // the bare rebuild, 3 is pigz.
    const bool Ran = TakeTurns(Bench.Runs, WithPigz ? 4 : 3, [&](int Which) {
        if (Which == 2) {
            // The bare rebuild goes through RunFunction so it is measured in the same TChildRun
            // form as the command runs; the lambda returns an empty string.
            const TChildRun Done = RunFunction([&] {
                BareFolderRebuild(Containers);
                return std::string();
            });
            if (!Done.Succeeded())
                throw EBenchError("the least work for the folder failed: " + Done.Output);
            Bare.Add(Done);
        } else if (Which == 3) {
            Pigz.Add(RunPigzLimit(PackedPath, PigzPath));
        } else {
            const std::string Count = std::to_string(Which + 1);
            // A failed command run stops the turns, and SmallFolder then returns false.
            if (!Jobs[Which].AddSucceeded(RunProgram({Bench.Cli, "-q", "-j", Count, Folder}),
                                          "zandorvik-cli -j " + Count))
                return false;
        }
        return true;
    });
    if (!Ran)
        return false;
    for (int Index = 0; Index < 2; ++Index)
        std::printf("  -j %d                   %.3f s wall, %.3f s cpu, median of %d, peak memory %.1f MiB\n",
                    Index + 1, Jobs[Index].Wall(), Jobs[Index].Cpu(), Bench.Runs, MebiBytes(Jobs[Index].PeakBytes));
    std::printf("  least work, file each  %.3f s wall, %.3f s cpu, median of %d: -j 1 takes %.2fx its wall, %.2fx "
                "its cpu\n",
                Bare.Wall(), Bare.Cpu(), Bench.Runs, Jobs[0].Wall() / Bare.Wall(), Jobs[0].Cpu() / Bare.Cpu());
    if (WithPigz) {
        std::printf("  pigz -z -1 -p 1, sync  %.3f s wall, %.3f s cpu, median of %d, over the same packed bytes\n",
                    Pigz.Wall(), Pigz.Cpu(), Bench.Runs);
        // What making a file per table costs this file system at the least,
        // beside the goals that follow.
        std::printf("  least work against it  %.2fx pigz's wall, %.2fx its cpu\n", Bare.Wall() / Pigz.Wall(),
                    Bare.Cpu() / Pigz.Cpu());
        PrintGoal("-j 1 time", FolderGoal, {Jobs[0].Wall() / Pigz.Wall(), 2, " pigz"});
        PrintGoal("-j 1 cpu", FolderGoal, {Jobs[0].Cpu() / Pigz.Cpu(), 2, " pigz"});
    } else {
        std::printf("  against pigz           skipped: no pigz on the PATH\n");
    }
    // The -j 2 goal is its wall time as a fraction of -j 1's, printed to three places.
    PrintGoal("-j 2 time", FolderParallelGoal, {Jobs[1].Wall() / Jobs[0].Wall(), 3, " of -j 1"});
    PrintGoal("-j 1 peak memory", MemoryGoal, {MebiBytes(Jobs[0].PeakBytes), 1});
    std::filesystem::remove_all(Folder);
    std::filesystem::remove(PackedPath);
    return true;
}

// 100,000 containers: their tables made at two jobs, then replaced at two,
// one and sixteen.
bool LargeFolder(const TBench& Bench)
{
    std::printf("folder: 100,000 containers of the same kind, -j 2 (their tables made, then replaced), -j 1, -j 16\n");
    const std::filesystem::path Large = Bench.Directory / "large-folder";
    GenerateFolder(Large, 100000, "");
    double Slowest = 0;
    std::int64_t Peak = 0;
    for (const auto& [Count, What] : {std::pair{"2", "making their tables"}, std::pair{"2", "replacing them"},
                                      std::pair{"1", "replacing them"}, std::pair{"16", "replacing them"}}) {
        // Each run gets TChildLimits{0, 600}; the tables made by the first run stay on disk for
        // the three that replace them.
        const TChildRun Done = RunProgram({Bench.Cli, "-q", "-j", Count, Large}, TChildLimits{0, 600});
        if (!Succeeded(Done, std::string("zandorvik-cli -j ") + Count))
            return false;
        std::printf("  -j %-2s %-19s %.1f s wall, %.1f s cpu, peak memory %.1f MiB\n", Count, What, Done.WallSeconds,
                    Done.CpuSeconds, MebiBytes(Done.PeakBytes));
        // Only the two -j 2 runs feed the time goal, and the slower of them counts; peak memory is
        // the largest over all four runs.
        if (std::string(Count) == "2")
            Slowest = std::max(Slowest, Done.WallSeconds);
        Peak = std::max(Peak, Done.PeakBytes);
    }
    PrintGoal("100,000 at -j 2", LargeFolderSecondsGoal, {Slowest, 1});
    PrintGoal("100,000 peak memory", LargeFolderMemoryGoal, {MebiBytes(Peak), 1});
    std::filesystem::remove_all(Large);
    return true;
}

} // namespace

bool FolderFigure(const TBench& Bench)
{
    // The large folder runs only when the small one succeeded.
    return SmallFolder(Bench) && LargeFolder(Bench);
}

} // namespace ZandorvikBench
