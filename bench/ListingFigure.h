// A million entries listed, to /dev/null, against their rebuild, which
// walks them as the listing does; and the listing's peak memory.
#pragma once

#include "Measurement.h"

namespace ZandorvikBench {

bool ListingFigure(const TBench& Bench);

} // namespace ZandorvikBench
