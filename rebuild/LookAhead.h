// The walk gone over in the dry, headers read and nothing copied, to tell
// from them alone how it would end against the packed table's cap.
#pragma once

#include "EntryReader.h"
#include "WalkFindings.h"

#include <cstdint>

namespace Zandorvik {

// Goes over the chain from the entry Next describes (its number, start and
// the packed length before it, the entry before it) to the last of the
// count, as the walk would under a cap of Cap bytes, and raises at once the
// failure the walk would meet, with the place it would meet it at:
// EReadError for a header or data that does not lie inside the file,
// EOutOfMemory (the expanding message) for a table that would pass the cap.
// Returns where the walk would end well, or where only the copy itself could
// tell which of two failures comes first. A chain that comes back to where
// it was repeats exactly, so whole rounds of it are counted, not walked: a
// hostile count ends in a fraction of a second.
void LookAhead(TEntryReader& Entries, const TWalkPlace& Next, std::int64_t Cap);

} // namespace Zandorvik
