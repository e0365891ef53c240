// The walk over a container's chain of entries into the packed table.
#pragma once

#include "ContainerKind.h"
#include "RebuildObserver.h"
#include "Stream.h"

namespace Zandorvik {

// Writes to Packed the container's entry count (its last 4 bytes, unchanged),
// then, for each of the count's entries in chain order, the entry's header
// and data unchanged. The chain starts at offset 4 and each entry's record
// length leads to the next; gaps are skipped and overlapping bytes copied
// again. EReadError when an entry does not lie inside the file; Packed's own
// failure when it cannot take more. Observer, when given, is told of the
// progress and may cancel the walk, which then raises ECancelled.
void PackEntries(TStream& Container, const TContainerKind& Kind, TStream& Packed, TRebuildObserver* Observer = nullptr);

} // namespace Zandorvik
