// A chain of tiny entries walked in file order, and the same chain in an
// order that jumps about the file: the jumps must cost little.
#pragma once

#include "Measurement.h"

namespace ZandorvikBench {

bool ShuffledFigure(const TBench& Bench);

} // namespace ZandorvikBench
