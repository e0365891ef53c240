// The rebuild of one container against the least work this design can do
// with it and, where pigz is on the PATH, against pigz over the same packed
// bytes; and its peak memory.
#pragma once

#include "Measurement.h"

namespace ZandorvikBench {

// A container of 256 MiB as a game ships it, also against pigz. False when
// the rebuild fails or writes a wrong table, as for every figure.
bool RealisticFigure(const TBench& Bench);

// A million entries of 0 to 64 bytes each.
bool TinyFigure(const TBench& Bench);

} // namespace ZandorvikBench
