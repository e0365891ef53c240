/*
 * Builds four folders of generated containers and runs the program on each through a
 * pseudo-terminal, so that it draws its progress line as it would for a user. It then scores each
 * time left the line told, from the second second on, against the time the batch really still
 * took. RunOnTerminal gathers the progress lines with their arrival times, and TimeLeftOf reads
 * their seconds. The worst ratio per folder goes to the goal.
 */
#include "TimeLeftFigure.h"

#include "BenchError.h"
#include "GeneratedContainers.h"
#include "Goals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ZandorvikBench {

namespace {

// At is seconds since the program was started, taken when the read holding the line returned.
struct TSample {
    double At;
    // The time left the line told, if it told one.
    std::optional<double> Left;
};

// The seconds of a line's "1:02 left", if it has one.
std::optional<double> TimeLeftOf(const std::string& Line)
{
    const std::size_t End = Line.find(" left");
    if (End == std::string::npos)
        return std::nullopt;
    // The figure is the word just before " left": in "3 done, 1:02 left" it starts at "1:02".
    const std::size_t Start = Line.rfind(' ', End - 1) + 1;
    double Seconds = 0;
    std::size_t At = Start;
    // Each colon-separated field carries the total up by 60: "1:02" gives 1, then 1*60+2 = 62;
    // "1:00:05" gives 3605.
    while (At < End) {
        const std::size_t Colon = std::min(Line.find(':', At), End);
        Seconds = Seconds * 60 + std::stod(Line.substr(At, Colon - At));
        At = Colon + 1;
    }
    return Seconds;
}

// Runs the program on Folder on a pseudo-terminal: each progress line drawn,
// with when it came, and in End when the program ended.
std::vector<TSample> RunOnTerminal(const std::string& Cli, const std::string& Folder, double& End)
{
    int Terminal = -1;
    const auto Start = std::chrono::steady_clock::now();
    // The child's standard streams become the terminal's slave side, so the program sees a
    // terminal and draws its progress line. Terminal is the master side read below.
    const pid_t Child = forkpty(&Terminal, nullptr, nullptr, nullptr);
    if (Child < 0)
        ThrowSystemError("forkpty");
    if (Child == 0) {
        execl(Cli.c_str(), Cli.c_str(), Folder.c_str(), static_cast<char*>(nullptr));
        // A failed exec ends the child with status 127, which the exit check below reports as a
        // failed batch.
        _exit(127);
    }
    std::vector<TSample> Samples;
    std::string Pending;
    char Buffer[65536];
    for (;;) {
        const ssize_t Read = read(Terminal, Buffer, sizeof Buffer);
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read <= 0)
            break; // EIO once the program has closed its side
        // One timestamp per read: every line completed by the same read shares it.
        const double Now = SecondsSince(Start);
        Pending.append(Buffer, static_cast<std::size_t>(Read));
        std::size_t Cut;
        // Both \r and \n end a line, because the progress line is redrawn in place. Pending keeps
        // a partial line until a later read completes it.
        while ((Cut = Pending.find_first_of("\r\n")) != std::string::npos) {
            const std::string Line = Pending.substr(0, Cut);
            Pending.erase(0, Cut + 1);
            // Only progress lines count: they hold " done, ", whether or not they tell a time
            // left.
            if (Line.find(" done, ") != std::string::npos)
                Samples.push_back({Now, TimeLeftOf(Line)});
        }
    }
    int Status = 0;
    // The child is reaped only after its output has ended, and End is taken after that, so it
    // covers the whole run.
    waitpid(Child, &Status, 0);
    End = SecondsSince(Start);
    close(Terminal);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw EBenchError("the batch of " + Folder + " failed");
    return Samples;
}

// Hard links to Containers in Folder, as the program names them.
void LinkInto(const std::filesystem::path& Folder, const std::vector<TChainedContainer>& Containers, std::size_t Count)
{
    // Hard links give the folder the containers' names without copying their bytes. Only the first
    // Count are linked.
    std::filesystem::create_directories(Folder);
    for (std::size_t Index = 0; Index < Count; ++Index)
        std::filesystem::create_hard_link(Containers[Index].Path,
                                          Folder / std::filesystem::path(Containers[Index].Path).filename());
}

} // namespace

bool TimeLeftFigure(const TBench& Bench)
{
    const std::filesystem::path Top = Bench.Directory / "time-left";
    std::printf("time left: through a pseudo-terminal, from the second second on, each figure against the\n"
                "  time the batch then still took, a figure within a second of it as near as whole seconds go\n");
    const auto Generating = std::chrono::steady_clock::now();
    std::filesystem::create_directories(Top / "small");
    std::vector<TChainedContainer> Small;
    for (int Index = 0; Index < 5000; ++Index) {
        char Name[32];
        // Even indexes are .imd and odd ones .fmb. Each gets its own seed.
        std::snprintf(Name, sizeof Name, "c%06d.%s", Index, Index % 2 == 0 ? "imd" : "fmb");
        Small.push_back(GenerateSmall(Top / "small" / Name, 0x7135 + static_cast<std::uint64_t>(Index)));
    }
    std::filesystem::create_directories(Top / "large");
    GenerateRealistic(Top / "large" / "large.imd", std::int64_t(512) << 20, 0x1A46E);
    LinkInto(Top / "mixed", Small, Small.size());
    // The zz- prefix sorts after every c-name, so the large container is the last one of the
    // folder.
    std::filesystem::create_hard_link(Top / "large" / "large.imd", Top / "mixed" / "zz-large.imd");
    std::filesystem::create_directories(Top / "first");
    // The a- prefix puts this container before the 2,000 small ones linked next.
    GenerateRealistic(Top / "first" / "a-large.imd", std::int64_t(160) << 20, 0xF125);
    LinkInto(Top / "first", Small, 2000);
    // On the disk before the runs, so that writing the generated files back
    // does not slow the start of the first batches.
    sync();
    std::printf("  generated in %.1f s\n", SecondsSince(Generating));

    const char* Folders[][2] = {{"small", "5,000 small"},
                                {"large", "one 512 MiB"},
                                {"mixed", "512 MiB last of 5,001"},
                                {"first", "160 MiB, then 2,000"}};
    for (const auto& Folder : Folders) {
        double End = 0;
        const std::vector<TSample> Samples = RunOnTerminal(Bench.Cli, Top / Folder[0], End);
        std::size_t Lines = 0, Told = 0;
        // Worst starts at 1, so a folder whose figures all fell within a second of the truth
        // scores 1, with no worst sample noted.
        double Worst = 1;
        const TSample* WorstSample = nullptr;
        for (const TSample& Sample : Samples) {
            if (Sample.At < 1)
                continue;
            ++Lines;
            if (!Sample.Left)
                continue;
            ++Told;
            const double Truth = End - Sample.At;
            // The ratio is the same whichever way the figure errs: 10 s told against 5 s true
            // gives 2, and so does 5 s told against 10 s true.
            const double Ratio = std::max(*Sample.Left / Truth, Truth / *Sample.Left);
            // A miss under a second is never the worst, however large its ratio: 3 s told against
            // 2.4 s true is skipped, since whole seconds cannot come nearer.
            if (std::abs(*Sample.Left - Truth) >= 1 && Ratio > Worst) {
                Worst = Ratio;
                WorstSample = &Sample;
            }
        }
        char Note[128];
        std::snprintf(Note, sizeof Note, " (%zu of %zu lines told it; %.2f s in all", Told, Lines, End);
        std::string Noted = Note;
        if (WorstSample) {
            std::snprintf(Note, sizeof Note, "; at %.2f s %.0f s told, %.2f s left", WorstSample->At,
                          *WorstSample->Left, End - WorstSample->At);
            Noted += Note;
        }
        PrintGoal(Folder[1], TimeLeftGoal, {Worst, 2, Noted + ")"});
    }
    // The generated folders and their links go once every folder has been scored.
    std::filesystem::remove_all(Top);
    return true;
}

} // namespace ZandorvikBench
