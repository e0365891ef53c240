/*
 * Keeps standard input, output and error usable on POSIX. StartOutput gives each closed descriptor
 * /dev/null and ignores SIGPIPE, so a write to a closed pipe fails with EPIPE instead of ending
 * the program. WriteOutput drops text meant for a stream that was closed at start, noting this in
 * Lost, and notes a broken pipe in Gone. FinishOutput returns false if anything was lost or if a
 * final flush or either stream failed.
 */
#include "Console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace Zandorvik {

namespace {

// Outputs that were closed when the program started, and whether anything
// was written to one of them.
bool Closed[2] = {false, false};
bool Lost = false;
bool Gone = false;

std::FILE* StreamOf(TOutput Output)
{
    return Output == TOutput::Standard ? stdout : stderr;
}

// Keeps descriptor Fd taken: a closed one is given /dev/null.
bool ReopenWhenClosed(int Fd, int Mode)
{
    // F_GETFD fails only on a descriptor that is not open.
    if (fcntl(Fd, F_GETFD) != -1)
        return false;
    const int Null = open("/dev/null", Mode);
    // open takes the lowest free number, so it may return Fd itself; the descriptor is then
    // already in place and is kept.
    if (Null >= 0 && Null != Fd) {
        dup2(Null, Fd);
        close(Null);
    }
    return true;
}

} // namespace

void StartOutput()
{
    ReopenWhenClosed(STDIN_FILENO, O_RDONLY);
    Closed[0] = ReopenWhenClosed(STDOUT_FILENO, O_WRONLY);
    Closed[1] = ReopenWhenClosed(STDERR_FILENO, O_WRONLY);
    std::signal(SIGPIPE, SIG_IGN);
}

void WriteOutput(TOutput Output, const std::string& Text)
{
    if (Closed[Output == TOutput::Standard ? 0 : 1]) {
        Lost = true;
        return;
    }
    std::FILE* Stream = StreamOf(Output);
    std::fwrite(Text.data(), 1, Text.size(), Stream);
    // errno is read only after fflush has failed, so a stale value from earlier is never taken.
    if (std::fflush(Stream) != 0 && errno == EPIPE)
        Gone = true;
}

bool OutputGone()
{
    return Gone;
}

bool OutputIsTerminal(TOutput Output)
{
    return !Closed[Output == TOutput::Standard ? 0 : 1] &&
           isatty(Output == TOutput::Standard ? STDOUT_FILENO : STDERR_FILENO);
}

bool FinishOutput()
{
    bool Written = !Lost;
    for (std::FILE* Stream : {stdout, stderr})
        Written = std::fflush(Stream) == 0 && !std::ferror(Stream) && Written;
    return Written;
}

void HoldOwnConsole() {}

} // namespace Zandorvik
