// The rebuild of one large container on 1, 2 and every processor it may
// use, against today's single zlib stream on as many and against pigz on as
// many: the figures of the exact parallel deflate.
#pragma once

#include "Measurement.h"

namespace ZandorvikBench {

// False when a rebuild fails or writes a stream that is not zlib's of its
// packed table, byte for byte.
bool CoresFigure(const TBench& Bench);

} // namespace ZandorvikBench
