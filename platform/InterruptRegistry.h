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

} // namespace Zandorvik
