// The program's standard output and standard error: UTF-8 text, written to a
// console as the console shows it, and a record of whether every write got
// through.
#pragma once

#include <string>

namespace Zandorvik {

enum class TOutput { Standard, Error };

// Makes the two outputs ready; call once, first. A POSIX output that is
// closed is pointed at /dev/null, so that no file the program opens takes
// its place, and a write to it counts as failed; a broken pipe fails the
// writes instead of ending the program.
void StartOutput();

// Writes Text at once (no buffering across calls). Not thread-safe: the
// caller holds one lock for all output.
void WriteOutput(TOutput Output, const std::string& Text);

// True when the output is a terminal (a console on Windows).
bool OutputIsTerminal(TOutput Output);

// True once a write found either output gone: a pipe whose reader has
// closed it (as "| head" does).
bool OutputGone();

// Flushes both outputs; true when everything written so far got through.
bool FinishOutput();

// When the program's console is its own alone (started by a double-click or
// by files dropped onto it), asks for a key and waits for it, so that the
// window stays until the results are read. Does nothing elsewhere.
void HoldOwnConsole();

} // namespace Zandorvik
