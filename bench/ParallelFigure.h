// Eight containers of 32 MiB, two jobs at once against one.
#pragma once

#include "Measurement.h"

namespace ZandorvikBench {

bool ParallelFigure(const TBench& Bench);

} // namespace ZandorvikBench
