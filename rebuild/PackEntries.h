// The walk over a container's chain of entries into the packed table.
#pragma once

#include "ContainerKind.h"
#include "MemoryStream.h"

namespace Zandorvik {

// Appends to the empty Packed buffer the container's entry count (its last 4
// bytes, unchanged), then, for each of the count's entries in chain order, the
// entry's header and data unchanged. The chain starts at offset 4 and each
// entry's record length leads to the next; gaps are skipped and overlapping
// bytes copied again. EReadError when an entry does not lie inside the file;
// EOutOfMemory when the packed table cannot grow.
void PackEntries(TStream& Container, const TContainerKind& Kind, TMemoryStream& Packed);

} // namespace Zandorvik
