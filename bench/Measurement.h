// What every figure measures with: the setting it is given, runs of each
// kind that take turns, their medians, and the forms its figures take.
#pragma once

#include "ChildProcess.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ZandorvikBench {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

// What a figure is given: the zandorvik-cli it measures, the timed runs of
// each kind, and the folder it makes its containers in and removes them
// from again.
struct TBench {
    std::string Cli;
    int Runs = 3;
    std::filesystem::path Directory;
};

// The runs of one kind: the median and the best of their wall and processor
// times, and the highest of their peak memories.
struct TTimedRuns {
    double BestWall = 1e30;
    double BestCpu = 1e30;
    std::int64_t PeakBytes = 0;
    std::vector<double> Walls;
    std::vector<double> Cpus;

    void Add(const TChildRun& Run);
    // Adds Run when it succeeded; else prints what went wrong, as Succeeded
    // does, and returns false.
    bool AddSucceeded(const TChildRun& Run, const std::string& What);
    double Wall() const;
    double Cpu() const;
};

// Rounds rounds of Kinds runs, Run(Which) for each kind, each round starting
// one kind further on, so that a passing load slows every kind alike. Stops
// at the first run that returns false, and returns false then.
bool TakeTurns(int Rounds, int Kinds, const std::function<bool(int Which)>& Run);

// True when Run succeeded; else prints "  WHAT FAILED (its ending): its
// output" and returns false.
bool Succeeded(const TChildRun& Run, const std::string& What);

// Removes the container at Path and the table beside it.
void RemoveWithTable(const std::string& Path);

double Median(std::vector<double> Values);
double MebiBytes(std::int64_t Bytes);
double SecondsSince(std::chrono::steady_clock::time_point Start);
// Over the last minute: above the number of cores, other work slows the
// runs and the figures are noisy.
double LoadAverage();
// The processors this process may use, as taskset lists them: "0-3,6".
std::string ProcessorList();
// Value in the printf Pattern.
std::string Format(const char* Pattern, double Value);

} // namespace ZandorvikBench
