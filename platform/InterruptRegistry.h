// The scratch files of the rebuilds under way, which an interrupt of the
// program (Ctrl+C, a termination request, a closed terminal or console)
// removes before the program ends: as many as there are runs, on any
// threads. TInterruptHold (FileAccess.h) defers an interrupt meanwhile.
#pragma once

#include <functional>
#include <string>

namespace Zandorvik {

// Sets up the handling of interrupts, once per process; later calls do
// nothing. An interrupt the program was started to ignore stays ignored.
void PrepareInterrupts();

// Makes the scratch file at Path with Make, which returns whether it did,
// and remembers it, until UnregisterScratch, for an interrupt to remove: an
// interrupt on any thread meanwhile finds it on the list, or finds no file
// made. Make must allocate nothing. A program that is ending makes none.
// std::bad_alloc, before anything is made, when memory cannot be had.
bool MakeScratch(const std::string& Path, const std::function<bool()>& Make);
void UnregisterScratch(const std::string& Path) noexcept;

// From now on the first interrupt (Ctrl+C or a termination request; on
// Windows Ctrl+C or Ctrl+Break) does not end the program: it is caught, for
// the program to end its work as it can (each run removing its own scratch
// file) and then EndInterrupted. A second interrupt, or one of a closing
// console, ends the program at once, as before.
void CatchInterrupts();

// The interrupt caught, or 0: its signal on POSIX, a number of its own on
// Windows. Safe on any thread.
int CaughtInterrupt() noexcept;

// Ends the program as the interrupt caught would have: by its signal on
// POSIX, so that a shell sees 128 + its number (130 for SIGINT, 143 for
// SIGTERM), with STATUS_CONTROL_C_EXIT on Windows. Call with one caught,
// once the program's output is written.
[[noreturn]] void EndInterrupted();

#ifndef _WIN32
// A descriptor that becomes readable once an interrupt is caught, so that a
// wait for input ends with it; -1 before CatchInterrupts.
int InterruptWakeDescriptor() noexcept;
#endif

} // namespace Zandorvik
