// The scratch files of the rebuilds under way, which an interrupt of the
// program (Ctrl+C, a termination request, a closed terminal or console)
// removes before the program ends: as many as there are runs, on any
// threads. TInterruptHold (FileAccess.h) defers an interrupt meanwhile.
#pragma once

#include <string>

namespace Zandorvik {

// Sets up the handling of interrupts, once per process; later calls do
// nothing. An interrupt the program was started to ignore stays ignored.
void PrepareInterrupts();

// Remembers the scratch file at Path, until UnregisterScratch, for an
// interrupt to remove. std::bad_alloc when memory cannot be had.
void RegisterScratch(const std::string& Path);
void UnregisterScratch(const std::string& Path) noexcept;

} // namespace Zandorvik
