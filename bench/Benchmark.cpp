// zandorvik-bench: the rebuild's figures against its goals. Each rebuild runs
// as zandorvik-cli in a child process of its own, which gives its wall time
// and its peak memory; its time is set against the least work this design
// can do, run in the same way and taking turns with it. Prints PASS or MISS
// per goal; exits 1 only when a rebuild writes a wrong table or fails where
// it should succeed, or the benchmark itself cannot run.
#include "BareRebuild.h"
#include "BenchError.h"
#include "ChildProcess.h"
#include "CoresFigure.h"
#include "Descriptor.h"
#include "GeneratedContainers.h"
#include "LimitCommands.h"
#include "GeneratedTable.h"

#include "Processors.h"
#include "TableFile.h"
#include "TempDir.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace ZandorvikBench;

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

constexpr std::int64_t MemoryGoal = 32 * MiB;
constexpr double HostileSecondsGoal = 30;
// `ulimit -v 200000`, in bytes.
constexpr std::int64_t HostileAddressSpace = 200000 * KiB;
// A hostile run still going after this is killed: it has long missed its goal.
constexpr double HostileTimeout = 120;
constexpr double ParallelGoal = 0.55;
// A failure the headers decide, and the check of a table that inflates past
// its header, end within this.
constexpr double HeaderDecidedSecondsGoal = 2;
constexpr double ShuffledRatioGoal = 3;
constexpr double ShuffledSecondsGoal = 2;
// A folder of small containers against pigz over their packed bytes, and
// two jobs against one on it; a folder of 100,000 at two jobs.
constexpr double FolderGoal = 1.5;
constexpr double FolderParallelGoal = 0.6;
constexpr double LargeFolderSecondsGoal = 60;
// A listing of a million entries against their rebuild.
constexpr double ListingGoal = 1.5;
// Held per container: its path and, until printed, its result.
constexpr std::int64_t LargeFolderMemoryGoal = 40 * MiB;

const char* const Usage = "Usage: zandorvik-bench [--cli PATH] [--runs N] [FIGURE...]\n"
                          "Measures the rebuild against its goals and prints PASS or MISS for each.\n"
                          "FIGURE is one of realistic, tiny, hostile, parallel, shuffled, folder,\n"
                          "listing, cores; all of them by default. Where pigz is on the PATH,\n"
                          "realistic and folder are set against it too; cores needs it.\n"
                          "  --cli PATH  the zandorvik-cli to measure (default: the one built beside it)\n"
                          "  --runs N    timed runs of each kind, taking turns; the median counts\n"
                          "              (default 3)\n"
                          "The containers are made in a folder under $TMPDIR (default /tmp); times are\n"
                          "wall times, and noisy on a machine that does other work meanwhile.\n";

struct TOptions {
    std::string Cli = ZANDORVIK_BENCH_CLI;
    int Runs = 3;
    std::vector<std::string> Figures;
};

double MebiBytes(std::int64_t Bytes)
{
    return static_cast<double>(Bytes) / static_cast<double>(MiB);
}

const char* Verdict(bool Met)
{
    return Met ? "PASS" : "MISS";
}

// Over the last minute: above the number of cores, other work slows the
// runs and the figures are noisy.
double LoadAverage()
{
    double Load[1] = {0};
    return ::getloadavg(Load, 1) == 1 ? Load[0] : 0;
}

double SecondsSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The text the program printed for Path: its line without "PATH: ", or the
// whole first line when it has another form.
std::string OutcomeText(const std::string& Output, const std::string& Path)
{
    std::string Line = Output.substr(0, Output.find('\n'));
    if (Line.compare(0, Path.size() + 2, Path + ": ") == 0)
        Line.erase(0, Path.size() + 2);
    return Line;
}

// One figure and its verdict, on one line.
void PrintGoal(const char* What, const std::string& Figure, const std::string& Goal, bool Met)
{
    std::printf("  %-22s %-28s goal %-12s %s\n", What, Figure.c_str(), Goal.c_str(), Verdict(Met));
}

std::string Format(const char* Pattern, double Value)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, Pattern, Value);
    return Text;
}

double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const std::size_t Middle = Values.size() / 2;
    return Values.size() % 2 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

struct TTimedRuns {
    double BestWall = 1e30;
    double BestCpu = 1e30;
    std::int64_t PeakBytes = 0;
    std::vector<double> Walls;
    std::vector<double> Cpus;

    void Add(const TChildRun& Run)
    {
        BestWall = std::min(BestWall, Run.WallSeconds);
        BestCpu = std::min(BestCpu, Run.CpuSeconds);
        PeakBytes = std::max(PeakBytes, Run.PeakBytes);
        Walls.push_back(Run.WallSeconds);
        Cpus.push_back(Run.CpuSeconds);
    }
    double Wall() const { return Median(Walls); }
    double Cpu() const { return Median(Cpus); }
};

class TBenchmark {
public:
    explicit TBenchmark(const TOptions& Options) : FOptions(Options) {}

    // False when a rebuild went wrong.
    bool Run(const std::string& Figure)
    {
        std::printf("\n[%s, load average %.2f]\n", Figure.c_str(), LoadAverage());
        if (Figure == "realistic")
            return Ratio("realistic", 1.00, 1.05,
                         [&](const std::string& Path) { return GenerateRealistic(Path, 256 * MiB, 0x5A4E44); });
        if (Figure == "tiny")
            return Ratio("tiny", 1.10, 0, [&](const std::string& Path) { return GenerateTiny(Path, 1000000); });
        if (Figure == "hostile")
            return Hostile();
        if (Figure == "parallel")
            return Parallel();
        if (Figure == "shuffled")
            return Shuffled();
        if (Figure == "folder")
            return Folder();
        if (Figure == "listing")
            return Listing();
        if (Figure == "cores")
            return CoresFigure(FOptions.Cli, FOptions.Runs, FDirectory.Path());
        throw EBenchError("no figure named " + Figure);
    }

private:
    // The rebuild's time against the least possible work, and where PigzGoal
    // is given against pigz over the same packed bytes, medians of the runs
    // each, taking turns so that a passing load slows all alike; and its
    // peak memory, the highest of the runs.
    bool Ratio(const char* Name, double Goal, double PigzGoal,
               const std::function<TChainedContainer(const std::string&)>& Generate)
    {
        const std::string Path = FDirectory / (std::string(Name) + ".imd");
        const std::string TablePath = Zandorvik::TableFileName(Path);
        const std::string PackedPath = FDirectory / (std::string(Name) + ".packed");
        const std::string PigzPath = FDirectory / (std::string(Name) + ".zz");
        const auto Start = std::chrono::steady_clock::now();
        const TChainedContainer Container = Generate(Path);
        std::printf("%s: %s container, %lld entries, %.1f MiB, packed table %.1f MiB, generated in %.1f s\n", Name,
                    Container.Kind.Name, static_cast<long long>(Container.Entries), MebiBytes(Container.FileSize),
                    MebiBytes(Container.PackedSize), SecondsSince(Start));
        const bool WithPigz = PigzGoal > 0 && HavePigz();
        if (WithPigz) {
            TDescriptor Packed = OpenFile(PackedPath, O_WRONLY | O_CREAT | O_TRUNC);
            AppendPackedTable(Container, Packed);
            Packed.Close();
        }

        TTimedRuns Rebuild;
        TTimedRuns Bare;
        TTimedRuns Pigz;
        std::vector<double> BareInstalls;
        std::int64_t BareCompressed = 0;
        std::int64_t Compressed = 0;
        const int Turns = WithPigz ? 3 : 2;
        for (int Run = 0; Run < FOptions.Runs; ++Run) {
            for (int Turn = 0; Turn < Turns; ++Turn) {
                WarmCache(Path);
                const int Which = (Run + Turn) % Turns;
                if (Which == 0) {
                    const TChildRun Rebuilt = RunProgram({FOptions.Cli, Path});
                    if (!Rebuilt.Succeeded()) {
                        std::printf("  rebuild FAILED (%s): %s\n", Rebuilt.Ending().c_str(), Rebuilt.Output.c_str());
                        return false;
                    }
                    Rebuild.Add(Rebuilt);
                    if (Compressed == 0 && !CheckRebuiltTable(Container, TablePath, Compressed))
                        return false;
                } else if (Which == 1) {
                    const TChildRun Done =
                        RunFunction([&] { return FormatBareRebuild(BareRebuild(Container, TablePath)); });
                    if (!Done.Succeeded())
                        throw EBenchError("the least possible work failed: " + Done.Output);
                    const TBareRebuild Figures = ParseBareRebuild(Done.Output);
                    Bare.Add(Done);
                    BareInstalls.push_back(Figures.InstallSeconds);
                    BareCompressed = Figures.CompressedSize;
                } else {
                    WarmCache(PackedPath);
                    const TChildRun Done = RunPigzLimit(PackedPath, PigzPath);
                    if (!Done.Succeeded())
                        throw EBenchError("pigz failed: " + Done.Output);
                    Pigz.Add(Done);
                }
            }
        }

        const double BareInstall = Median(BareInstalls);
        const double Ratio = Rebuild.Wall() / Bare.Wall();
        std::printf("  compressed             %lld bytes, %.1f%% of packed; the least work's %lld bytes, %s\n",
                    static_cast<long long>(Compressed), 100.0 * double(Compressed) / double(Container.PackedSize),
                    static_cast<long long>(BareCompressed), BareCompressed == Compressed ? "the same" : "DIFFERENT");
        std::printf("  rebuild                %.3f s wall, %.3f s cpu, median of %d\n", Rebuild.Wall(), Rebuild.Cpu(),
                    FOptions.Runs);
        std::printf("  least possible work    %.3f s wall, %.3f s cpu, median of %d; of it %.3f s flush and rename\n",
                    Bare.Wall(), Bare.Cpu(), FOptions.Runs, BareInstall);
        PrintGoal("time ratio", Format("%.3f", Ratio), Format("<= %.2f", Goal), Ratio <= Goal);
        std::printf("  %-22s cpu ratio %.3f; %.3f against the least work without its flush and rename\n", "",
                    Rebuild.Cpu() / Bare.Cpu(), Rebuild.Wall() / (Bare.Wall() - BareInstall));
        if (WithPigz) {
            const double PigzRatio = Rebuild.Wall() / Pigz.Wall();
            std::printf("  pigz -z -1 -p 1, sync  %.3f s wall, %.3f s cpu, median of %d\n", Pigz.Wall(), Pigz.Cpu(),
                        FOptions.Runs);
            PrintGoal("against pigz", Format("%.3f", PigzRatio), Format("<= %.2f", PigzGoal), PigzRatio <= PigzGoal);
            std::printf("  %-22s cpu ratio %.3f\n", "", Rebuild.Cpu() / Pigz.Cpu());
        } else if (PigzGoal > 0) {
            std::printf("  against pigz           skipped: no pigz on the PATH\n");
        }
        // A large table is compressed on every processor, 8 MiB more each.
        const std::int64_t Memory = MemoryGoal + 8 * MiB * static_cast<std::int64_t>(Zandorvik::UsableProcessors());
        PrintGoal("peak memory", Format("%.1f MiB", MebiBytes(Rebuild.PeakBytes)),
                  Format("<= %.0f MiB", MebiBytes(Memory)), Rebuild.PeakBytes <= Memory);
        for (const std::string& Made : {Path, TablePath, PackedPath, PigzPath})
            std::filesystem::remove(Made);
        return true;
    }

    // A million entries listed, to /dev/null, against their rebuild, which
    // walks them as the listing does; rounds take turns.
    bool Listing()
    {
        const std::string Path = FDirectory / "listing.imd";
        const TChainedContainer Container = GenerateTiny(Path, 1000000);
        std::printf("listing: %lld entries, %.1f MiB\n", static_cast<long long>(Container.Entries),
                    MebiBytes(Container.FileSize));
        TTimedRuns Rebuild;
        TTimedRuns Listed;
        for (int Run = 0; Run < FOptions.Runs; ++Run) {
            for (int Turn = 0; Turn < 2; ++Turn) {
                WarmCache(Path);
                const bool Listing = (Run + Turn) % 2 == 0;
                TChildLimits Limits;
                Limits.OutputToNull = Listing;
                const TChildRun Done = RunProgram(Listing ? std::vector<std::string>{FOptions.Cli, "-l", Path}
                                                          : std::vector<std::string>{FOptions.Cli, Path},
                                                  Limits);
                if (!Done.Succeeded()) {
                    std::printf("  %s FAILED (%s): %s\n", Listing ? "listing" : "rebuild", Done.Ending().c_str(),
                                Done.Output.c_str());
                    return false;
                }
                (Listing ? Listed : Rebuild).Add(Done);
            }
        }
        std::printf("  rebuild                %.3f s wall, %.3f s cpu, median of %d\n", Rebuild.Wall(), Rebuild.Cpu(),
                    FOptions.Runs);
        std::printf("  -l, to /dev/null       %.3f s wall, %.3f s cpu, median of %d\n", Listed.Wall(), Listed.Cpu(),
                    FOptions.Runs);
        const double Ratio = Listed.Wall() / Rebuild.Wall();
        PrintGoal("-l against the walk", Format("%.2fx", Ratio), "<= 1.5x", Ratio <= ListingGoal);
        PrintGoal("-l peak memory", Format("%.1f MiB", MebiBytes(Listed.PeakBytes)), "<= 32 MiB",
                  Listed.PeakBytes <= MemoryGoal);
        std::filesystem::remove(Path);
        std::filesystem::remove(Zandorvik::TableFileName(Path));
        return true;
    }

    bool CheckRebuiltTable(const TChainedContainer& Container, const std::string& TablePath, std::int64_t& Compressed)
    {
        const TChildRun Checked = RunFunction([&] { return std::to_string(CheckGeneratedTable(Container, TablePath)); });
        if (!Checked.Succeeded()) {
            std::printf("  rebuild wrote a WRONG table: %s\n", Checked.Output.c_str());
            return false;
        }
        Compressed = std::stoll(Checked.Output);
        return true;
    }

    // Containers of a few bytes that make the walk run on, or a table that
    // would inflate for ever: each must end soon, in little memory, also with
    // little address space to spend.
    bool Hostile()
    {
        struct TCase {
            const char* Name;
            const char* Description;
            std::function<void(const std::string&)> Generate;
            double Goal; // seconds
            bool Check;  // --check, of the table the generator put beside it
        };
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
            const std::string Path = FDirectory / Case.Name;
            Case.Generate(Path);
            std::printf("hostile %s: %s\n", Case.Name, Case.Description);
            std::vector<std::string> Arguments{FOptions.Cli};
            if (Case.Check)
                Arguments.push_back("--check");
            Arguments.push_back(Path);
            for (const bool Limited : {false, true}) {
                TChildLimits Limits;
                Limits.TimeoutSeconds = HostileTimeout;
                Limits.AddressSpaceBytes = Limited ? HostileAddressSpace : 0;
                const TChildRun Run = RunProgram(Arguments, Limits);
                const bool Ended = !Run.TimedOut && Run.Signal == 0 && (Run.ExitCode == 0 || Run.ExitCode == 1);
                std::printf("  %s: %s, \"%s\"\n", Limited ? "under ulimit -v 200000" : "without a limit",
                            Run.Ending().c_str(), OutcomeText(Run.Output, Path).c_str());
                PrintGoal("ends within", Format("%.1f s", Run.WallSeconds) + Format(" (cpu %.1f s)", Run.CpuSeconds),
                          Format("<= %.0f s", Case.Goal), Ended && Run.WallSeconds <= Case.Goal);
                PrintGoal("peak memory", Format("%.1f MiB", MebiBytes(Run.PeakBytes)), "<= 32 MiB",
                          Run.PeakBytes <= MemoryGoal);
            }
            std::filesystem::remove(Path);
            std::filesystem::remove(Zandorvik::TableFileName(Path));
        }
        return true;
    }

    // A chain of tiny entries walked in file order, and the same chain in an
    // order that jumps about the file: the jumps must cost little.
    bool Shuffled()
    {
        struct TChain {
            std::int32_t Entries;
            bool Shuffled;
            TTimedRuns Runs;
        };
        TChain Chains[] = {{200000, false, {}}, {200000, true, {}}, {2000000, true, {}}};
        for (TChain& Chain : Chains) {
            const std::string Path = FDirectory / ("chain.fmb");
            GenerateChain(Path, Chain.Entries, Chain.Shuffled);
            for (int Run = 0; Run < FOptions.Runs; ++Run) {
                WarmCache(Path);
                const TChildRun Done = RunProgram({FOptions.Cli, Path});
                if (!Done.Succeeded()) {
                    std::printf("  rebuild FAILED (%s): %s\n", Done.Ending().c_str(), Done.Output.c_str());
                    return false;
                }
                Chain.Runs.Add(Done);
            }
            std::printf("shuffled: %d entries of 16 bytes in %s order: %.3f s wall, %.3f s cpu, best of %d, peak "
                        "memory %.1f MiB\n",
                        Chain.Entries, Chain.Shuffled ? "shuffled" : "file", Chain.Runs.BestWall, Chain.Runs.BestCpu,
                        FOptions.Runs, MebiBytes(Chain.Runs.PeakBytes));
            std::filesystem::remove(Path);
            std::filesystem::remove(Zandorvik::TableFileName(Path));
        }
        const double Ratio = Chains[1].Runs.BestWall / Chains[0].Runs.BestWall;
        PrintGoal("200,000 shuffled", Format("%.2fx file order", Ratio), "<= 3x", Ratio <= ShuffledRatioGoal);
        std::printf("  %-22s cpu ratio %.2f\n", "", Chains[1].Runs.BestCpu / Chains[0].Runs.BestCpu);
        PrintGoal("2,000,000 shuffled", Format("%.3f s", Chains[2].Runs.BestWall), "<= 2 s",
                  Chains[2].Runs.BestWall <= ShuffledSecondsGoal);
        return true;
    }

    // Generates Count small containers in Folder, their packed tables one
    // after another at PackedPath when it is given.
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
            std::snprintf(Name, sizeof Name, "c%06d.%s", Index, Index % 2 == 0 ? "imd" : "fmb");
            Containers.push_back(GenerateSmall(Folder / Name, 0xF01D + static_cast<std::uint64_t>(Index) * 2 +
                                                                  static_cast<std::uint64_t>(Index % 2)));
            Bytes += Containers.back().FileSize;
            if (Packed)
                AppendPackedTable(Containers.back(), *Packed);
        }
        std::printf("  %d containers, %.1f MB, generated in %.1f s\n", Count, double(Bytes) / 1e6, SecondsSince(Start));
        return Containers;
    }

    // A game folder of many small containers: the cost of each container,
    // against pigz over all their packed bytes as one stream; one job and
    // two, medians of rounds that take turns; then a folder twenty times as
    // large at two jobs.
    bool Folder()
    {
        const std::filesystem::path Folder = FDirectory / "folder";
        const std::string PackedPath = FDirectory / "folder.packed";
        const std::string PigzPath = Folder / "folder.zz";
        const bool WithPigz = HavePigz();
        std::printf("folder: 5,000 containers of 1 to 5 entries of 0.5 to 8 KiB\n");
        const std::vector<TChainedContainer> Containers = GenerateFolder(Folder, 5000, WithPigz ? PackedPath : "");

        // The first rebuild makes the tables, which every round then replaces.
        const TChildRun First = RunProgram({FOptions.Cli, "-q", Folder});
        if (!First.Succeeded()) {
            std::printf("  rebuild FAILED (%s): %s\n", First.Ending().c_str(), First.Output.c_str());
            return false;
        }
        const TChildRun Checked = RunFunction([&] {
            for (const TChainedContainer& Container : Containers)
                CheckGeneratedTable(Container, Zandorvik::TableFileName(Container.Path));
            return std::string();
        });
        if (!Checked.Succeeded()) {
            std::printf("  rebuild wrote a WRONG table: %s\n", Checked.Output.c_str());
            return false;
        }
        std::printf("  first rebuild: %.3f s wall, %.3f s cpu; every table checked\n", First.WallSeconds,
                    First.CpuSeconds);

        TTimedRuns Jobs[2];
        TTimedRuns Pigz;
        TTimedRuns Bare;
        const int Turns = WithPigz ? 4 : 3;
        for (int Run = 0; Run < FOptions.Runs; ++Run) {
            for (int Turn = 0; Turn < Turns; ++Turn) {
                const int Which = (Run + Turn) % Turns;
                if (Which == 2) {
                    const TChildRun Done = RunFunction([&] {
                        BareFolderRebuild(Containers);
                        return std::string();
                    });
                    if (!Done.Succeeded())
                        throw EBenchError("the least work for the folder failed: " + Done.Output);
                    Bare.Add(Done);
                    continue;
                }
                if (Which == 3) {
                    const TChildRun Done = RunPigzLimit(PackedPath, PigzPath);
                    if (!Done.Succeeded())
                        throw EBenchError("pigz failed: " + Done.Output);
                    Pigz.Add(Done);
                    continue;
                }
                const TChildRun Done = RunProgram({FOptions.Cli, "-q", "-j", Which == 0 ? "1" : "2", Folder});
                if (!Done.Succeeded()) {
                    std::printf("  zandorvik-cli -j %d FAILED (%s): %s\n", Which + 1, Done.Ending().c_str(),
                                Done.Output.c_str());
                    return false;
                }
                Jobs[Which].Add(Done);
            }
        }
        for (int Index = 0; Index < 2; ++Index)
            std::printf("  -j %d                   %.3f s wall, %.3f s cpu, median of %d, peak memory %.1f MiB\n",
                        Index + 1, Jobs[Index].Wall(), Jobs[Index].Cpu(), FOptions.Runs,
                        MebiBytes(Jobs[Index].PeakBytes));
        std::printf("  least work, file each  %.3f s wall, %.3f s cpu, median of %d: -j 1 takes %.2fx its wall, %.2fx "
                    "its cpu\n",
                    Bare.Wall(), Bare.Cpu(), FOptions.Runs, Jobs[0].Wall() / Bare.Wall(), Jobs[0].Cpu() / Bare.Cpu());
        if (WithPigz) {
            std::printf("  pigz -z -1 -p 1, sync  %.3f s wall, %.3f s cpu, median of %d, over the same packed bytes\n",
                        Pigz.Wall(), Pigz.Cpu(), FOptions.Runs);
            // What making a file per table costs this file system at the least,
            // beside the goals that follow.
            std::printf("  least work against it  %.2fx pigz's wall, %.2fx its cpu\n", Bare.Wall() / Pigz.Wall(),
                        Bare.Cpu() / Pigz.Cpu());
            const double Wall = Jobs[0].Wall() / Pigz.Wall();
            const double Cpu = Jobs[0].Cpu() / Pigz.Cpu();
            PrintGoal("-j 1 time", Format("%.2fx pigz", Wall), "<= 1.5x", Wall <= FolderGoal);
            PrintGoal("-j 1 cpu", Format("%.2fx pigz", Cpu), "<= 1.5x", Cpu <= FolderGoal);
        } else {
            std::printf("  against pigz           skipped: no pigz on the PATH\n");
        }
        const double Parallel = Jobs[1].Wall() / Jobs[0].Wall();
        PrintGoal("-j 2 time", Format("%.3f of -j 1", Parallel), Format("<= %.2f", FolderParallelGoal),
                  Parallel <= FolderParallelGoal);
        PrintGoal("-j 1 peak memory", Format("%.1f MiB", MebiBytes(Jobs[0].PeakBytes)), "<= 32 MiB",
                  Jobs[0].PeakBytes <= MemoryGoal);
        std::filesystem::remove_all(Folder);
        std::filesystem::remove(PackedPath);

        std::printf(
            "folder: 100,000 containers of the same kind, -j 2 (their tables made, then replaced), -j 1, -j 16\n");
        const std::filesystem::path Large = FDirectory / "large-folder";
        GenerateFolder(Large, 100000, "");
        double Slowest = 0;
        std::int64_t Peak = 0;
        for (const auto& [Count, What] : {std::pair{"2", "making their tables"}, std::pair{"2", "replacing them"},
                                          std::pair{"1", "replacing them"}, std::pair{"16", "replacing them"}}) {
            const TChildRun Done = RunProgram({FOptions.Cli, "-q", "-j", Count, Large}, TChildLimits{0, 600});
            if (!Done.Succeeded()) {
                std::printf("  zandorvik-cli -j %s FAILED (%s): %s\n", Count, Done.Ending().c_str(),
                            Done.Output.c_str());
                return false;
            }
            std::printf("  -j %-2s %-19s %.1f s wall, %.1f s cpu, peak memory %.1f MiB\n", Count, What,
                        Done.WallSeconds, Done.CpuSeconds, MebiBytes(Done.PeakBytes));
            if (std::string(Count) == "2")
                Slowest = std::max(Slowest, Done.WallSeconds);
            Peak = std::max(Peak, Done.PeakBytes);
        }
        PrintGoal("100,000 at -j 2", Format("%.1f s", Slowest), "< 60 s", Slowest < LargeFolderSecondsGoal);
        PrintGoal("100,000 peak memory", Format("%.1f MiB", MebiBytes(Peak)), "<= 40 MiB",
                  Peak <= LargeFolderMemoryGoal);
        std::filesystem::remove_all(Large);
        return true;
    }

    // Eight containers of 32 MiB, two jobs at once against one.
    bool Parallel()
    {
        std::printf("parallel: 8 containers of 32 MiB, zandorvik-cli -j 2 against -j 1\n");
        const TChildRun Probe = RunProgram({FOptions.Cli, "-j", "1", FDirectory / "probe-none.imd"});
        if (Probe.ExitCode == 2) {
            std::printf("  skipped: zandorvik-cli has no -j\n");
            return true;
        }
        const auto Start = std::chrono::steady_clock::now();
        std::vector<std::string> Paths;
        for (int Index = 1; Index <= 8; ++Index) {
            Paths.push_back(FDirectory / ("part" + std::to_string(Index) + ".imd"));
            GenerateRealistic(Paths.back(), 32 * MiB, 0x5A4E44 + static_cast<std::uint64_t>(Index));
        }
        std::printf("  generated in %.1f s\n", SecondsSince(Start));

        TTimedRuns Jobs[2];
        for (int Run = 0; Run < FOptions.Runs; ++Run) {
            for (int Turn = 0; Turn < 2; ++Turn) {
                const int Index = (Run + Turn) % 2;
                for (const std::string& Path : Paths)
                    WarmCache(Path);
                std::vector<std::string> Arguments{FOptions.Cli, "-j", Index == 0 ? "1" : "2"};
                Arguments.insert(Arguments.end(), Paths.begin(), Paths.end());
                const TChildRun Done = RunProgram(Arguments);
                if (!Done.Succeeded()) {
                    std::printf("  zandorvik-cli -j %d FAILED (%s): %s\n", Index + 1, Done.Ending().c_str(),
                                Done.Output.c_str());
                    return false;
                }
                Jobs[Index].Add(Done);
            }
        }
        const double Ratio = Jobs[1].BestWall / Jobs[0].BestWall;
        for (int Index = 0; Index < 2; ++Index)
            std::printf("  -j %d                   %.3f s wall, %.3f s cpu, best of %d, peak memory %.1f MiB\n",
                        Index + 1, Jobs[Index].BestWall, Jobs[Index].BestCpu, FOptions.Runs,
                        MebiBytes(Jobs[Index].PeakBytes));
        PrintGoal("time ratio", Format("%.3f", Ratio), Format("<= %.2f", ParallelGoal), Ratio <= ParallelGoal);
        for (const std::string& Path : Paths) {
            std::filesystem::remove(Path);
            std::filesystem::remove(Zandorvik::TableFileName(Path));
        }
        return true;
    }

    TOptions FOptions;
    ZandorvikTest::TTempDir FDirectory;
};

// Options and figures from the command line; exits on --help or a mistake.
TOptions ParseOptions(int Argc, char** Argv)
{
    TOptions Options;
    for (int At = 1; At < Argc; ++At) {
        const std::string Argument = Argv[At];
        if (Argument == "--help" || Argument == "-h") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (Argument == "--cli" && At + 1 < Argc) {
            Options.Cli = Argv[++At];
        } else if (Argument == "--runs" && At + 1 < Argc && std::atoi(Argv[At + 1]) > 0) {
            Options.Runs = std::atoi(Argv[++At]);
        } else if (Argument == "realistic" || Argument == "tiny" || Argument == "hostile" || Argument == "parallel" ||
                   Argument == "shuffled" || Argument == "folder" || Argument == "listing" || Argument == "cores") {
            Options.Figures.push_back(Argument);
        } else {
            std::fprintf(stderr, "zandorvik-bench: unexpected argument '%s'\n%s", Argument.c_str(), Usage);
            std::exit(2);
        }
    }
    if (Options.Figures.empty())
        Options.Figures = {"realistic", "tiny", "hostile", "parallel", "shuffled", "folder", "listing", "cores"};
    return Options;
}

} // namespace

int main(int Argc, char** Argv)
{
    const TOptions Options = ParseOptions(Argc, Argv);
    try {
        if (::access(Options.Cli.c_str(), X_OK) != 0)
            throw EBenchError("no zandorvik-cli at " + Options.Cli);
        TBenchmark Benchmark(Options);
        std::printf("zandorvik-bench: %s, zlib %s, %ld cores\n", Options.Cli.c_str(), zlibVersion(),
                    ::sysconf(_SC_NPROCESSORS_ONLN));
        bool AllRight = true;
        for (const std::string& Figure : Options.Figures)
            AllRight = Benchmark.Run(Figure) && AllRight;
        return AllRight ? 0 : 1;
    } catch (const std::exception& Failure) {
        std::fprintf(stderr, "zandorvik-bench: %s\n", Failure.what());
        return 1;
    }
}
