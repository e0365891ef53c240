// Each run is a child of its own, limited to its processors: the rebuild
// (zandorvik-cli under taskset, which counts the processors it may use) and
// pigz on N threads with a sync of its output, at 1, 2, 4 and every
// processor; and once, on the first processor alone, one stream: the least
// work of a rebuild with zlib's own deflate (BareRebuild), which every count
// is set against. The rebuild itself cannot be that reference: it gives one
// large table every processor it may use at any -j. The rounds take turns,
// so that a passing load slows all alike; the medians count. Every table a
// rebuild writes is compared with zlib's one deflate of its packed table,
// byte for byte.
// How often the guesses fell back is the engine's own count, from a run of
// it in a child over the same packed table with the product's settings.
#include "CoresFigure.h"

#include "BareRebuild.h"
#include "BenchError.h"
#include "ChildProcess.h"
#include "ContainerWriter.h"
#include "Descriptor.h"
#include "GeneratedContainers.h"
#include "Goals.h"
#include "LimitCommands.h"

#include "DeflateStreams.h"
#include "ExactDeflate.h"
#include "TableFile.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ZandorvikBench {

namespace {

// The labels' column, as wide as the table's first one.
constexpr int LabelWidth = 34;

// The processors this process may use, in order.
std::vector<int> Processors()
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof Set, &Set) != 0)
        ThrowSystemError("sched_getaffinity");
    std::vector<int> Found;
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
        if (CPU_ISSET(Cpu, &Set))
            Found.push_back(Cpu);
    return Found;
}

std::string FirstOf(const std::vector<int>& Cpus, std::size_t Count)
{
    std::string List;
    for (std::size_t At = 0; At < Count; ++At)
        List += (At ? "," : "") + std::to_string(Cpus[At]);
    return List;
}

// Entries of 64 to 256 KiB of bytes that do not compress.
TChainedContainer GenerateRandom(const std::string& Path, std::int64_t FileSize)
{
    Zandorvik::TContainerKind Kind = Zandorvik::ImdKind;
    TContainerWriter Writer(Path, Kind);
    TRandom Random(0x52414E44);
    for (;;) {
        const std::int64_t Room = FileSize - 4 - Writer.Size() - Kind.HeaderLength;
        if (Room < 1024)
            break;
        const std::int64_t Length = std::min(Room, Random.LogUniform(64 << 10, 256 << 10));
        Writer.PutHeader({static_cast<std::int32_t>(Writer.Entries())}, static_cast<std::int32_t>(Length));
        TDataMaker Maker(TContent::Random, Random);
        Writer.PutData(Maker, Length);
    }
    return Writer.Finish(FileSize);
}

// The same entry again and again, header and data 20 KiB: a packed table
// that repeats every 20 KiB, which no guess ever meets.
TChainedContainer GeneratePeriodic(const std::string& Path, std::int64_t FileSize)
{
    constexpr std::int32_t Period = 20 << 10;
    Zandorvik::TContainerKind Kind = Zandorvik::ImdKind;
    TContainerWriter Writer(Path, Kind);
    while (Writer.Size() + Period + 4 <= FileSize) {
        TRandom Random(0x5045524F);
        Writer.PutHeader({1, 2, 3}, Period - Kind.HeaderLength);
        TDataMaker Maker(TContent::Random, Random);
        Writer.PutData(Maker, Period - Kind.HeaderLength);
    }
    return Writer.Finish(FileSize);
}

// zlib's stream of the packed table at PackedPath, in one call, to
// StreamPath; in a child, which holds both in memory.
void WriteReference(const std::string& PackedPath, const std::string& StreamPath)
{
    const TChildRun Made = RunFunction([&] {
        std::vector<unsigned char> Packed(std::filesystem::file_size(PackedPath));
        TDescriptor In = OpenFile(PackedPath, O_RDONLY);
        for (std::size_t At = 0; At < Packed.size();)
            At += In.Read(Packed.data() + At, Packed.size() - At);
        const std::vector<unsigned char> Stream = ZandorvikTest::ZlibDeflate(Packed.data(), Packed.size());
        TDescriptor Out = OpenFile(StreamPath, O_WRONLY | O_CREAT | O_TRUNC);
        Out.Write(Stream.data(), Stream.size());
        Out.Close();
        return std::string();
    });
    if (!Made.Succeeded())
        throw EBenchError("zlib's stream of " + PackedPath + " could not be made: " + Made.Output);
}

// Whether the file at Path, from Offset on, holds exactly the file at Expected.
bool SameBytes(const std::string& Path, off_t Offset, const std::string& Expected)
{
    if (static_cast<std::int64_t>(std::filesystem::file_size(Path)) - Offset !=
        static_cast<std::int64_t>(std::filesystem::file_size(Expected)))
        return false;
    TDescriptor A = OpenFile(Path, O_RDONLY);
    TDescriptor B = OpenFile(Expected, O_RDONLY);
    if (::lseek(A.Get(), Offset, SEEK_SET) != Offset)
        ThrowSystemError("lseek " + Path);
    std::vector<unsigned char> Left(1 << 20);
    std::vector<unsigned char> Right(1 << 20);
    for (;;) {
        const std::size_t Got = B.Read(Right.data(), Right.size());
        if (Got == 0)
            return true;
        for (std::size_t At = 0; At < Got;) {
            const std::size_t Part = A.Read(Left.data() + At, Got - At);
            if (Part == 0)
                return false;
            At += Part;
        }
        if (std::memcmp(Left.data(), Right.data(), Got) != 0)
            return false;
    }
}

struct TEngineRun {
    Zandorvik::TExactDeflateFigures Figures;
    bool Same = false;
};

// The engine with the product's settings for Threads over the packed table,
// in a child: what it guessed, how often it fell back, whether its stream
// is zlib's.
TEngineRun RunEngine(const std::string& PackedPath, const std::string& StreamPath, unsigned Threads)
{
    class TComparing : public Zandorvik::TDeflateSink {
    public:
        explicit TComparing(const std::string& Path) : FExpected(OpenFile(Path, O_RDONLY)) {}
        void Emit(const unsigned char* Data, std::size_t Length) override
        {
            FPart.resize(Length);
            for (std::size_t At = 0; At < Length;) {
                const std::size_t Got = FExpected.Read(FPart.data() + At, Length - At);
                if (Got == 0) {
                    Same = false;
                    return;
                }
                At += Got;
            }
            Same = Same && std::memcmp(FPart.data(), Data, Length) == 0;
        }
        bool Same = true;
        TDescriptor FExpected;
        std::vector<unsigned char> FPart;
    };
    const TChildRun Done = RunFunction([&] {
        Zandorvik::TExactDeflate Engine(Zandorvik::ExactDeflateSettings(Threads));
        TComparing Sink(StreamPath);
        Engine.Begin(Sink);
        TDescriptor In = OpenFile(PackedPath, O_RDONLY);
        for (;;) {
            std::size_t Filled = 0;
            while (Filled < Engine.AreaSize()) {
                const std::size_t Got = In.Read(Engine.Area() + Filled, Engine.AreaSize() - Filled);
                if (Got == 0)
                    break;
                Filled += Got;
            }
            const bool Last = Filled < Engine.AreaSize();
            Engine.Give(Filled, Last);
            if (Last)
                break;
        }
        const bool Whole = Sink.Same && Sink.FExpected.Read(Sink.FPart.data(), 1) == 0;
        const Zandorvik::TExactDeflateFigures F = Engine.Figures();
        char Line[128];
        std::snprintf(Line, sizeof Line, "%llu %llu %llu %llu %d", static_cast<unsigned long long>(F.Chunks),
                      static_cast<unsigned long long>(F.Guessed), static_cast<unsigned long long>(F.FellBack),
                      static_cast<unsigned long long>(F.Paused), Whole ? 1 : 0);
        return std::string(Line);
    });
    TEngineRun Run;
    unsigned long long Chunks = 0, Guessed = 0, FellBack = 0, Paused = 0;
    int Same = 0;
    if (!Done.Succeeded() ||
        std::sscanf(Done.Output.c_str(), "%llu %llu %llu %llu %d", &Chunks, &Guessed, &FellBack, &Paused, &Same) != 5)
        throw EBenchError("the engine's own run failed: " + Done.Output);
    Run.Figures = {Chunks, Guessed, FellBack, Paused};
    Run.Same = Same == 1;
    return Run;
}

// One kind of run at one processor count: its commands, and what they took.
struct TKind {
    std::string Label;
    unsigned Processors = 1;
    enum { Rebuild, Pigz, OneStream } What = Rebuild;
    TTimedRuns Runs;
};

// 1, 2, 4 and every one of Available processors, as far as there are.
std::vector<unsigned> ProcessorCounts(std::size_t Available)
{
    std::vector<unsigned> Counts;
    for (const std::size_t N : {std::size_t{1}, std::size_t{2}, std::size_t{4}, Available})
        if (N <= Available && (Counts.empty() || N > Counts.back()))
            Counts.push_back(static_cast<unsigned>(N));
    return Counts;
}

// The least work of a rebuild with one zlib stream, in a child limited to
// the processor Cpu.
TChildRun RunOneStream(const TChainedContainer& Container, const std::string& TablePath, int Cpu)
{
    return RunFunction([&] {
        cpu_set_t Set;
        CPU_ZERO(&Set);
        CPU_SET(Cpu, &Set);
        if (sched_setaffinity(0, sizeof Set, &Set) != 0)
            ThrowSystemError("sched_setaffinity");
        return FormatBareRebuild(BareRebuild(Container, TablePath));
    });
}

struct TCase {
    const char* Name;
    const char* Description;
    std::function<TChainedContainer(const std::string&)> Generate;
    // Goals: of the realistic container against one stream at 1, 2 and
    // every processor; of it and the random one against pigz; of the
    // repeating one that more processors never make it slower.
    bool Realistic;
    bool AgainstPigz;
    bool NeverSlower;
};

bool RunCase(const TCase& Case, const TBench& Bench, const std::vector<int>& Cpus)
{
    const std::string Name = Case.Name;
    const std::string Path = Bench.Directory / (Name + ".imd");
    const std::string TablePath = Zandorvik::TableFileName(Path);
    const std::string PackedPath = Bench.Directory / (Name + ".packed");
    const std::string StreamPath = Bench.Directory / (Name + ".zlib");
    const std::string PigzPath = Bench.Directory / (Name + ".zz");
    const TChainedContainer Container = Case.Generate(Path);
    WritePackedTable(Container, PackedPath);
    WriteReference(PackedPath, StreamPath);
    const double Ratio = 100.0 * double(std::filesystem::file_size(StreamPath)) / double(Container.PackedSize);
    std::printf("cores: %s, %s, %lld entries, packed table %.1f MiB, zlib level 1 %.1f%% of it\n", Case.Name,
                Case.Description, static_cast<long long>(Container.Entries), MebiBytes(Container.PackedSize), Ratio);

    const std::vector<unsigned> Counts = ProcessorCounts(Cpus.size());
    std::vector<TKind> Kinds{{"one stream: zlib alone, 1 processor", 1, TKind::OneStream, {}}};
    for (const unsigned N : Counts) {
        Kinds.push_back({"rebuild", N, TKind::Rebuild, {}});
        Kinds.push_back({"pigz -z -1 -p N, sync", N, TKind::Pigz, {}});
    }

    int Checked = 0;
    int Identical = 0;
    const bool Ran = TakeTurns(Bench.Runs, static_cast<int>(Kinds.size()), [&](int Which) {
        TKind& Kind = Kinds[static_cast<std::size_t>(Which)];
        const std::string List = FirstOf(Cpus, Kind.Processors);
        const std::string N = std::to_string(Kind.Processors);
        TChildRun Done;
        if (Kind.What == TKind::OneStream) {
            WarmCache(Path);
            Done = RunOneStream(Container, TablePath, Cpus.front());
        } else if (Kind.What == TKind::Pigz) {
            WarmCache(PackedPath);
            Done =
                RunProgram({"/bin/sh", "-c", "taskset -c \"$1\" pigz -z -1 -p \"$2\" <\"$3\" >\"$4\" && sync -f \"$4\"",
                            "sh", List, N, PackedPath, PigzPath});
        } else {
            WarmCache(Path);
            // taskset execs the program: the run's figures are its own.
            Done = RunProgram(
                {"/bin/sh", "-c", "List=$1; shift; exec taskset -c \"$List\" \"$@\"", "sh", List, Bench.Cli, Path});
        }
        if (!Kind.Runs.AddSucceeded(Done, Kind.Label + " on " + N))
            return false;
        if (Kind.What == TKind::Rebuild) {
            ++Checked;
            Identical += SameBytes(TablePath, static_cast<off_t>(Zandorvik::TableHeaderSize), StreamPath);
        }
        return true;
    });
    if (!Ran)
        return false;

    std::printf("  %-*s", LabelWidth, ("median of " + std::to_string(Bench.Runs) + " rounds, wall (cpu)").c_str());
    for (const unsigned N : Counts)
        std::printf("  %u thread%s          ", N, N == 1 ? " " : "s");
    std::printf("\n");
    const auto Find = [&](unsigned N, int What) -> TKind& {
        return *std::find_if(Kinds.begin(), Kinds.end(),
                             [&](const TKind& Kind) { return Kind.Processors == N && Kind.What == What; });
    };
    const TKind& OneStream = Kinds.front();
    for (const int What : {TKind::Rebuild, TKind::Pigz}) {
        std::printf("  %-*s", LabelWidth, Find(1, What).Label.c_str());
        for (const unsigned N : Counts)
            std::printf("  %7.3f s (%6.3f) ", Find(N, What).Runs.Wall(), Find(N, What).Runs.Cpu());
        std::printf("\n");
    }
    std::printf("  %-*s  %7.3f s (%6.3f)\n", LabelWidth, OneStream.Label.c_str(), OneStream.Runs.Wall(),
                OneStream.Runs.Cpu());
    // What no parallel rebuild can beat: one stream's processor time shared
    // by N, with nothing of it left to one processor.
    std::printf("  %-*s", LabelWidth, "floor: one stream's cpu / N");
    for (const unsigned N : Counts)
        std::printf("  %7.3f s          ", OneStream.Runs.Cpu() / N);
    std::printf("\n  %-*s", LabelWidth, "rebuild against the floor");
    for (const unsigned N : Counts)
        std::printf("  %7.3f            ", Find(N, TKind::Rebuild).Runs.Wall() / (OneStream.Runs.Cpu() / N));
    std::printf("\n  %-*s", LabelWidth, "rebuild against one stream");
    for (const unsigned N : Counts)
        std::printf("  %7.3f            ", Find(N, TKind::Rebuild).Runs.Wall() / OneStream.Runs.Wall());
    std::printf("\n  %-*s", LabelWidth, "rebuild against pigz and sync");
    for (const unsigned N : Counts)
        std::printf("  %7.3f            ", Find(N, TKind::Rebuild).Runs.Wall() / Find(N, TKind::Pigz).Runs.Wall());
    std::printf("\n  %-*s", LabelWidth, "rebuild's peak memory");
    for (const unsigned N : Counts)
        std::printf("  %7.1f MiB        ", MebiBytes(Find(N, TKind::Rebuild).Runs.PeakBytes));
    std::printf("\n  %-*s", LabelWidth, "chunks guessed, of them fell back");
    std::map<unsigned, TEngineRun> Engines;
    for (const unsigned N : Counts) {
        if (N < 2) {
            std::printf("  %-19s", "zlib's own");
            continue;
        }
        Engines[N] = RunEngine(PackedPath, StreamPath, N);
        const Zandorvik::TExactDeflateFigures& F = Engines[N].Figures;
        char Text[64];
        std::snprintf(Text, sizeof Text, "%llu/%llu, %llu", static_cast<unsigned long long>(F.Guessed),
                      static_cast<unsigned long long>(F.Chunks), static_cast<unsigned long long>(F.FellBack));
        std::printf("  %-19s", Text);
    }
    std::printf("\n");

    const double OnOne = Find(1, TKind::Rebuild).Runs.Wall();
    for (const unsigned N : Counts) {
        const TKind& Rebuild = Find(N, TKind::Rebuild);
        const double Single = Rebuild.Runs.Wall() / OneStream.Runs.Wall();
        const double Pigz = Rebuild.Runs.Wall() / Find(N, TKind::Pigz).Runs.Wall();
        const std::string At = " at " + std::to_string(N);
        const std::string AgainstSingle = "against one stream" + At;
        if (Case.Realistic && N == 1)
            PrintGoal(AgainstSingle, OneProcessorGoal, {Single, 3}, LabelWidth);
        if (Case.Realistic && N == 2)
            PrintGoal(AgainstSingle, TwoProcessorsGoal, {Single, 3}, LabelWidth);
        if (Case.Realistic && N > 2 && N == Cpus.size())
            PrintGoal(AgainstSingle, EveryProcessorGoal, {Single, 3}, LabelWidth);
        if (Case.AgainstPigz && N > 1)
            PrintGoal("against pigz -p N and sync" + At, PigzGoal, {Pigz, 3}, LabelWidth);
        if (Case.NeverSlower && N > 1)
            PrintGoal("against itself on 1 processor" + At, NeverSlowerGoal, {Rebuild.Runs.Wall() / OnOne, 3},
                      LabelWidth);
        PrintGoal("peak memory" + At, MemoryGoalOn(N), {MebiBytes(Rebuild.Runs.PeakBytes), 1}, LabelWidth);
    }
    bool EnginesSame = true;
    for (const auto& Engine : Engines)
        EnginesSame = EnginesSame && Engine.second.Same;
    std::printf("  %-*s %d of %d rebuilds, %s\n", LabelWidth, "identical to zlib's stream", Identical, Checked,
                EnginesSame ? "and the engine's own runs" : "but NOT the engine's own runs");
    for (const std::string& Made : {Path, TablePath, PackedPath, StreamPath, PigzPath})
        std::filesystem::remove(Made);
    return Identical == Checked && EnginesSame;
}

} // namespace

bool CoresFigure(const TBench& Bench)
{
    if (!HavePigz()) {
        std::printf("cores: skipped: no pigz on the PATH\n");
        return true;
    }
    const std::vector<int> Cpus = Processors();
    std::printf("cores: %zu processors (%s); each run limited to its first N by taskset\n", Cpus.size(),
                FirstOf(Cpus, Cpus.size()).c_str());
    const TCase Cases[] = {
        {"realistic", "256 MiB as the realistic figure makes it",
         [](const std::string& Path) { return GenerateRealistic(Path, 256 * MiB, 0x5A4E44); }, true, true, false},
        {"random", "64 MiB of bytes that do not compress",
         [](const std::string& Path) { return GenerateRandom(Path, 64 * MiB); }, false, true, false},
        {"repeating", "64 MiB that repeat every 20 KiB",
         [](const std::string& Path) { return GeneratePeriodic(Path, 64 * MiB); }, false, false, true},
    };
    bool AllRight = true;
    for (const TCase& Case : Cases)
        AllRight = RunCase(Case, Bench, Cpus) && AllRight;
    return AllRight;
}

} // namespace ZandorvikBench
