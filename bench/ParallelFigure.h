// Eight containers of 32 MiB rebuilt by two jobs at once against one job:
// one job already compresses each large table on every processor, so two
// must never be slower.
#pragma once

#include "Measurement.h"

namespace ZandorvikBench {

bool ParallelFigure(const TBench& Bench);

} // namespace ZandorvikBench
