// The walk gone over in the dry, headers read and nothing copied, to tell
// from them alone how it would end against the packed table's cap.
#pragma once

#include "EntryReader.h"

#include <cstdint>

namespace Zandorvik {

// Goes over entries From to Count of the chain, the first at Start, as the
// walk would with Room bytes left under its cap, and raises at once the
// failure the walk would meet: EReadError for a header or data that does not
// lie inside the file, EOutOfMemory (the expanding message) for a table that
// would pass the cap. Returns where the walk would end well, or where only
// the copy itself could tell which of two failures comes first. A chain that
// comes back to where it was repeats exactly, so whole rounds of it are
// counted, not walked: a hostile count ends in a fraction of a second.
void LookAhead(TEntryReader& Entries, std::int32_t From, std::int32_t Count, std::int64_t Start, std::int64_t Room);

} // namespace Zandorvik
