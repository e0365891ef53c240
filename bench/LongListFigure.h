// A list of a million paths (--files-from): the time it takes and the peak
// memory, which stays that of one piece of the list however long it is.
#pragma once

#include "Measurement.h"

namespace ZandorvikBench {

bool LongListFigure(const TBench& Bench);

} // namespace ZandorvikBench
