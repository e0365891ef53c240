// The walk over a container's chain of entries into the packed table.
#pragma once

#include "ContainerKind.h"
#include "RebuildObserver.h"
#include "Stream.h"

#include <cstdint>
#include <optional>

namespace Zandorvik {

// A cap the packed table must stay under, for a walk that looks ahead to it:
// once such a walk has packed more than its container holds, its entries
// repeat or overlap, and a hostile count could make it copy gigabytes before
// it meets the cap or a read that falls short. It then goes over the rest of
// the chain's headers first and raises at once a failure they decide.
struct TLookAhead {
    std::int64_t Cap;
};

// Writes to Packed the container's entry count (its last 4 bytes, unchanged),
// then, for each of the count's entries in chain order, the entry's header
// and data unchanged. The chain starts at offset 4 and each entry's record
// length leads to the next; gaps are skipped and overlapping bytes copied
// again. EReadError when an entry does not lie inside the file, or the count
// is negative where an entry could lie (CountCannotStand); Packed's own
// failure when it cannot take more (with Ahead, Packed must refuse a
// write past the cap before taking any of it). Observer, when given, is told
// of the progress and may cancel the walk, which then raises ECancelled.
void PackEntries(TStream& Container, const TContainerKind& Kind, TStream& Packed, TRebuildObserver* Observer = nullptr,
                 std::optional<TLookAhead> Ahead = std::nullopt);

} // namespace Zandorvik
