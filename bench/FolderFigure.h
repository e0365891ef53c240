// A game folder of many small containers: the cost of each container,
// against pigz over all their packed bytes as one stream, at one job and at
// two; then a folder twenty times as large at two jobs.
#pragma once

#include "Measurement.h"

namespace ZandorvikBench {

bool FolderFigure(const TBench& Bench);

} // namespace ZandorvikBench
