/*
 * Runs a piece of work in a forked child and measures it from the parent. RunProgram and
 * RunFunction both go through Spawn, which forks with a pipe whose write end becomes the child's
 * output and sets the address-space limit in the child. The parent reads the pipe until end of
 * file or the deadline, then wait4 reaps the child and supplies its CPU time and peak resident
 * size. Ending turns the outcome into text.
 */
#include "ChildProcess.h"

#include "BenchError.h"
#include "Descriptor.h"
#include "PosixFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>

namespace ZandorvikBench {

namespace {

// Output kept from a child; anything beyond it is still read and dropped, so the child never
// blocks on a full pipe.
constexpr std::size_t OutputLimit = 64 * 1024;

using TClock = std::chrono::steady_clock;

double Seconds(const timeval& Time)
{
    return double(Time.tv_sec) + double(Time.tv_usec) * 1e-6;
}

// Runs in the child, where a failed write has nowhere to be reported, so it stops on any error or
// zero-length write.
void WriteQuietly(int Fd, const std::string& Text)
{
    std::size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t Put =
            Zandorvik::RetryInterrupted([&] { return ::write(Fd, Text.data() + Done, Text.size() - Done); });
        if (Put <= 0)
            return;
        Done += static_cast<std::size_t>(Put);
    }
}

// Forks; the child runs InChild with the write end of a pipe and never
// returns. The parent collects what comes through the pipe until the child
// closes it or the time is up, then reaps the child.
template <typename TInChild>
TChildRun Spawn(const TChildLimits& Limits, TInChild InChild)
{
    int Ends[2];
    // Close-on-exec keeps the pipe out of an exec'd program except through the ends dup2'd onto
    // its standard descriptors, so the read end sees end of file once those close.
    if (::pipe2(Ends, O_CLOEXEC) != 0)
        ThrowSystemError("pipe");
    TDescriptor ReadEnd(Ends[0]);
    TDescriptor WriteEnd(Ends[1]);
    // Empties the parent's stdio buffers before the fork, so the child's copy holds nothing
    // pending that could be written a second time.
    std::fflush(nullptr);

    const TClock::time_point Start = TClock::now();
    const pid_t Child = ::fork();
    if (Child < 0)
        ThrowSystemError("fork");
    if (Child == 0) {
        // The limit binds only the child; exit 126 marks a child that could not set it.
        if (Limits.AddressSpaceBytes > 0) {
            const rlimit Limit{static_cast<rlim_t>(Limits.AddressSpaceBytes),
                               static_cast<rlim_t>(Limits.AddressSpaceBytes)};
            if (::setrlimit(RLIMIT_AS, &Limit) != 0)
                ::_exit(126);
        }
        // InChild ends by exec or _exit; 127 is reached only if it returns, as after a failed
        // execv.
        InChild(WriteEnd.Get());
        ::_exit(127);
    }
    // Closes the parent's write end; while the parent held it, the read below would never see end
    // of file.
    WriteEnd = TDescriptor();

    TChildRun Run;
    // The deadline counts from just before the fork, as WallSeconds does.
    const TClock::time_point Deadline =
        Start + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(Limits.TimeoutSeconds));
    char Chunk[4096];
    for (;;) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
        if (Left <= 0) {
            ::kill(Child, SIGKILL);
            Run.TimedOut = true;
            break;
        }
        pollfd Wait{ReadEnd.Get(), POLLIN, 0};
        // Waits at most a second at a time, so the deadline is checked again even while the child
        // is silent.
        const int Ready = ::poll(&Wait, 1, static_cast<int>(std::min<long long>(Left, 1000)));
        if (Ready < 0 && errno != EINTR)
            ThrowSystemError("poll");
        // EINTR and a poll that timed out both go back to the deadline check.
        if (Ready <= 0)
            continue;
        const std::size_t Got = ReadEnd.Read(Chunk, sizeof Chunk);
        if (Got == 0)
            break;
        // Appends only what still fits under OutputLimit: with 63 KiB kept and 4096 bytes read,
        // 1024 are kept and later chunks add none.
        Run.Output.append(Chunk, std::min(Got, OutputLimit - std::min(OutputLimit, Run.Output.size())));
    }

    int Status = 0;
    rusage Usage{};
    // Also reaps a child killed for its timeout; wait4 blocks until it is gone, and WallSeconds
    // includes that wait.
    if (Zandorvik::RetryInterrupted([&] { return ::wait4(Child, &Status, 0, &Usage); }) < 0)
        ThrowSystemError("wait4");
    Run.WallSeconds = std::chrono::duration<double>(TClock::now() - Start).count();
    Run.CpuSeconds = Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
    Run.PeakBytes = static_cast<std::int64_t>(Usage.ru_maxrss) * 1024; // Linux counts it in KiB
    // Only one of ExitCode and Signal is set; a child killed for its timeout reports SIGKILL here.
    if (WIFEXITED(Status))
        Run.ExitCode = WEXITSTATUS(Status);
    else if (WIFSIGNALED(Status))
        Run.Signal = WTERMSIG(Status);
    return Run;
}

} // namespace

// TimedOut is checked first, since such a child also has a Signal.
std::string TChildRun::Ending() const
{
    if (TimedOut)
        return "killed after " + std::to_string(static_cast<long long>(WallSeconds)) + " s";
    if (Signal != 0)
        return "killed by signal " + std::to_string(Signal);
    return "exit " + std::to_string(ExitCode);
}

TChildRun RunProgram(const std::vector<std::string>& Arguments, const TChildLimits& Limits)
{
    // Built before the fork: the child only calls what is safe there.
    std::vector<char*> Argv;
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    return Spawn(Limits, [&](int Output) {
        // In the child: stdin reads /dev/null, stderr always goes to the pipe, and stdout goes to
        // /dev/null only when asked and it opened.
        const int Null = ::open("/dev/null", O_RDWR);
        ::dup2(Limits.OutputToNull && Null >= 0 ? Null : Output, STDOUT_FILENO);
        ::dup2(Output, STDERR_FILENO);
        if (Null >= 0)
            ::dup2(Null, STDIN_FILENO);
        ::execv(Argv[0], Argv.data());
        // Reached only if execv failed; the message becomes the run's Output, and Spawn then exits
        // 127.
        WriteQuietly(Output, "cannot start " + Arguments[0] + "\n");
    });
}

TChildRun RunFunction(const std::function<std::string()>& Work, const TChildLimits& Limits)
{
    // The child leaves by _exit: the parent's objects, the temporary folder's
    // remover among them, must not run their destructors twice.
    return Spawn(Limits, [&](int Output) {
        try {
            // Work's return value is the whole output, so the parent keeps only its first 64 KiB.
            WriteQuietly(Output, Work());
        } catch (const std::exception& Failure) {
            // The exception's text takes the place of a result, and exit status 1 tells the two
            // apart.
            WriteQuietly(Output, Failure.what());
            ::_exit(1);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    });
}

} // namespace ZandorvikBench
