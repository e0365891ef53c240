// The progress line's time left against the time each batch then still
// took, read through a pseudo-terminal as a user sees it, on a folder of
// small containers, one large container, the large one last among the
// small ones, and a large one first before some of them.
#pragma once

#include "Measurement.h"

namespace ZandorvikBench {

bool TimeLeftFigure(const TBench& Bench);

} // namespace ZandorvikBench
