// Containers of a few bytes that make the walk run on, and a table that
// would inflate for ever: each must end soon, in little memory, also with
// little address space to spend.
#pragma once

#include "Measurement.h"

namespace ZandorvikBench {

bool HostileFigure(const TBench& Bench);

} // namespace ZandorvikBench
