// The rebuild's time against the least possible work and against pigz,
// medians of runs that take turns; its peak memory, the highest of them.
#include "RatioFigure.h"

#include "BareRebuild.h"
#include "BenchError.h"
#include "Descriptor.h"
#include "GeneratedContainers.h"
#include "GeneratedTable.h"
#include "Goals.h"
#include "LimitCommands.h"

#include "Processors.h"
#include "TableFile.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ZandorvikBench {

namespace {

// Against pigz too where a PigzGoal is given and pigz is on the PATH.
bool RatioFigure(const TBench& Bench, const std::string& Name, const TGoal& Goal, const TGoal* PigzGoal,
                 const std::function<TChainedContainer(const std::string&)>& Generate)
{
    // All four files live in Bench.Directory, and all four are removed at the end.
    const std::string Path = Bench.Directory / (Name + ".imd");
    const std::string TablePath = Zandorvik::TableFileName(Path);
    const std::string PackedPath = Bench.Directory / (Name + ".packed");
    const std::string PigzPath = Bench.Directory / (Name + ".zz");
    const auto Start = std::chrono::steady_clock::now();
    const TChainedContainer Container = Generate(Path);
    std::printf("%s: %s container, %lld entries, %.1f MiB, packed table %.1f MiB, generated in %.1f s\n", Name.c_str(),
                Container.Kind.Name, static_cast<long long>(Container.Entries), MebiBytes(Container.FileSize),
                MebiBytes(Container.PackedSize), SecondsSince(Start));
    const bool WithPigz = PigzGoal && HavePigz();
    // The packed table is written once, before any timed run, and is read by every pigz run.
    if (WithPigz)
        WritePackedTable(Container, PackedPath);

    TTimedRuns Rebuild;
    TTimedRuns Bare;
    TTimedRuns Pigz;
    std::vector<double> BareInstalls;
    std::int64_t BareCompressed = 0;
    std::int64_t Compressed = 0;
    // Which 0 is the rebuild, 1 the least possible work and 2 pigz; with Kinds 2, Which never
    // reaches 2.
    const bool Ran = TakeTurns(Bench.Runs, WithPigz ? 3 : 2, [&](int Which) {
        WarmCache(Path);
        if (Which == 0) {
            if (!Rebuild.AddSucceeded(RunProgram({Bench.Cli, Path}), "rebuild"))
                return false;
            // The table is checked only after the first successful rebuild. A wrong table makes
            // CheckRebuiltTables return 0, which ends the turns with false.
            if (Compressed == 0)
                Compressed = CheckRebuiltTables({Container});
            return Compressed != 0;
        }
        if (Which == 1) {
            // BareRebuild runs in a child process, writes to the same TablePath the rebuild uses,
            // and returns its figures as text for ParseBareRebuild.
            const TChildRun Done = RunFunction([&] { return FormatBareRebuild(BareRebuild(Container, TablePath)); });
            if (!Done.Succeeded())
                throw EBenchError("the least possible work failed: " + Done.Output);
            const TBareRebuild Figures = ParseBareRebuild(Done.Output);
            Bare.Add(Done);
            BareInstalls.push_back(Figures.InstallSeconds);
            // Each run overwrites this value, so the size printed is the last run's.
            BareCompressed = Figures.CompressedSize;
            return true;
        }
        // pigz reads the packed file rather than the container, so that file is warmed too.
        WarmCache(PackedPath);
        // RunPigzLimit throws on failure, so reaching this line means the run succeeded.
        Pigz.Add(RunPigzLimit(PackedPath, PigzPath));
        return true;
    });
    if (!Ran)
        return false;

    const double BareInstall = Median(BareInstalls);
    // A ratio of medians: a 2.00 s rebuild over 2.10 s of least work gives 0.952, under
    // RealisticGoal's 1.00.
    const double Ratio = Rebuild.Wall() / Bare.Wall();
    // The rebuild's compressed size and the least work's should match; any difference is printed
    // as DIFFERENT.
    std::printf("  compressed             %lld bytes, %.1f%% of packed; the least work's %lld bytes, %s\n",
                static_cast<long long>(Compressed), 100.0 * double(Compressed) / double(Container.PackedSize),
                static_cast<long long>(BareCompressed), BareCompressed == Compressed ? "the same" : "DIFFERENT");
    std::printf("  rebuild                %.3f s wall, %.3f s cpu, median of %d\n", Rebuild.Wall(), Rebuild.Cpu(),
                Bench.Runs);
    std::printf("  least possible work    %.3f s wall, %.3f s cpu, median of %d; of it %.3f s flush and rename\n",
                Bare.Wall(), Bare.Cpu(), Bench.Runs, BareInstall);
    PrintGoal("time ratio", Goal, {Ratio, 3});
    // The second ratio removes the least work's flush and rename: 2.00 / (2.10 - 0.30) gives
    // 1.111.
    std::printf("  %-22s cpu ratio %.3f; %.3f against the least work without its flush and rename\n", "",
                Rebuild.Cpu() / Bare.Cpu(), Rebuild.Wall() / (Bare.Wall() - BareInstall));
    if (WithPigz) {
        const double PigzRatio = Rebuild.Wall() / Pigz.Wall();
        std::printf("  pigz -z -1 -p 1, sync  %.3f s wall, %.3f s cpu, median of %d\n", Pigz.Wall(), Pigz.Cpu(),
                    Bench.Runs);
        PrintGoal("against pigz", *PigzGoal, {PigzRatio, 3});
        std::printf("  %-22s cpu ratio %.3f\n", "", Rebuild.Cpu() / Pigz.Cpu());
    } else if (PigzGoal) {
        std::printf("  against pigz           skipped: no pigz on the PATH\n");
    }
    // The memory limit grows with the usable processors: on 4 it is 32 + 8 * 4 = 64 MiB.
    PrintGoal("peak memory", MemoryGoalOn(Zandorvik::UsableProcessors()), {MebiBytes(Rebuild.PeakBytes), 1});
    // Files never made, such as the pigz outputs when pigz was skipped, are simply not there to
    // remove.
    for (const std::string& Made : {Path, TablePath, PackedPath, PigzPath})
        std::filesystem::remove(Made);
    return true;
}

} // namespace

bool RealisticFigure(const TBench& Bench)
{
    // A fixed seed gives the same 256 MiB container on every run.
    return RatioFigure(Bench, "realistic", RealisticGoal, &RealisticPigzGoal,
                       [](const std::string& Path) { return GenerateRealistic(Path, 256 * MiB, 0x5A4E44); });
}

bool TinyFigure(const TBench& Bench)
{
    // The tiny container has no pigz goal, so it runs only two kinds.
    return RatioFigure(Bench, "tiny", TinyGoal, nullptr,
                       [](const std::string& Path) { return GenerateTiny(Path, 1000000); });
}

} // namespace ZandorvikBench
