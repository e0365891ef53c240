/*
 * Shared measuring helpers for every figure. TTimedRuns gathers each run's wall time, processor
 * time and peak memory, keeping both the best values and the full lists for medians. TakeTurns
 * rotates the order of the kinds from round to round. The remaining functions format figures and
 * describe the machine a run used.
 */
#include "Measurement.h"

#include "TableFile.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ZandorvikBench {

void TTimedRuns::Add(const TChildRun& Run)
{
    // BestWall and BestCpu start at 1e30, so the first run added always replaces them.
    BestWall = std::min(BestWall, Run.WallSeconds);
    BestCpu = std::min(BestCpu, Run.CpuSeconds);
    PeakBytes = std::max(PeakBytes, Run.PeakBytes);
    Walls.push_back(Run.WallSeconds);
    Cpus.push_back(Run.CpuSeconds);
}

bool TTimedRuns::AddSucceeded(const TChildRun& Run, const std::string& What)
{
    if (!Succeeded(Run, What))
        return false;
    Add(Run);
    return true;
}

double TTimedRuns::Wall() const
{
    return Median(Walls);
}

double TTimedRuns::Cpu() const
{
    return Median(Cpus);
}

bool TakeTurns(int Rounds, int Kinds, const std::function<bool(int Which)>& Run)
{
    for (int Round = 0; Round < Rounds; ++Round)
        for (int Turn = 0; Turn < Kinds; ++Turn)
            if (!Run((Round + Turn) % Kinds))
                return false;
    return true;
}

bool Succeeded(const TChildRun& Run, const std::string& What)
{
    if (!Run.Succeeded())
        std::printf("  %s FAILED (%s): %s\n", What.c_str(), Run.Ending().c_str(), Run.Output.c_str());
    return Run.Succeeded();
}

void RemoveWithTable(const std::string& Path)
{
    std::filesystem::remove(Path);
    // The table may never have been written; std::filesystem::remove then just returns false.
    std::filesystem::remove(Zandorvik::TableFileName(Path));
}

double Median(std::vector<double> Values)
{
    // A kind with no runs has a median of 0.
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const std::size_t Middle = Values.size() / 2;
    // An even count averages the two middle values, so {4,1,3,2} gives 2.5; {3,1,2} gives 2.
    return Values.size() % 2 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

double MebiBytes(std::int64_t Bytes)
{
    return static_cast<double>(Bytes) / static_cast<double>(MiB);
}

double SecondsSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double LoadAverage()
{
    double Load[1] = {0};
    // getloadavg returns how many samples it fetched; anything but 1 gives 0.
    return ::getloadavg(Load, 1) == 1 ? Load[0] : 0;
}

std::string Format(const char* Pattern, double Value)
{
    char Text[64];
    // Pattern must take exactly one double, and output past 63 characters is cut off.
    std::snprintf(Text, sizeof Text, Pattern, Value);
    return Text;
}

std::string ProcessorList()
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (::sched_getaffinity(0, sizeof Set, &Set) != 0)
        return "unknown";
    std::string List;
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu) {
        if (!CPU_ISSET(Cpu, &Set))
            continue;
        int Last = Cpu;
        // Extends Last over the run of consecutive set processors, so {0,1,2,3,6} gives "0-3,6".
        while (Last + 1 < CPU_SETSIZE && CPU_ISSET(Last + 1, &Set))
            ++Last;
        List += (List.empty() ? "" : ",") + std::to_string(Cpu) + (Last > Cpu ? "-" + std::to_string(Last) : "");
        // Skips the loop to the end of the run; the loop's ++Cpu then moves past it.
        Cpu = Last;
    }
    return List;
}

} // namespace ZandorvikBench
