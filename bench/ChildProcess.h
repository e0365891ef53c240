// Runs a measured piece of work in a child process of its own, so that its
// peak memory is its own and a limit set on it binds nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ZandorvikBench {

struct TChildLimits {
    // RLIMIT_AS of the child, as `ulimit -v` sets it; 0 for none.
    std::int64_t AddressSpaceBytes = 0;
    // A child still running after this long is killed.
    double TimeoutSeconds = 300;
    // A program's standard output goes to /dev/null; its standard error is
    // kept as its output still.
    bool OutputToNull = false;
};

struct TChildRun {
    // Exit status of a child that exited, else -1.
    int ExitCode = -1;
    // The signal that ended it, else 0.
    int Signal = 0;
    bool TimedOut = false;
    // From the start of the child to its end, as its parent saw it.
    double WallSeconds = 0;
    // User and system time of the child.
    double CpuSeconds = 0;
    // The child's peak resident size.
    std::int64_t PeakBytes = 0;
    // What a program wrote to its standard output and error, or what a
    // function returned; the first 64 KiB of it.
    std::string Output;

    bool Succeeded() const { return ExitCode == 0; }
    // "exit 1", "killed by signal 9", "killed after 300 s".
    std::string Ending() const;
};

// Runs the program at Arguments[0] with those arguments.
TChildRun RunProgram(const std::vector<std::string>& Arguments, const TChildLimits& Limits = {});

// Runs Work in a forked copy of this process, whose peak memory starts from
// what this process holds at the moment: keep it small. The child exits with
// 0 and Work's result as its output, or with 1 and the text of what Work threw.
TChildRun RunFunction(const std::function<std::string()>& Work, const TChildLimits& Limits = {});

} // namespace ZandorvikBench
