// zandorvik-cli --list: what each container holds, entry by entry, as the
// walk visits them, and how the .tbl beside it stands, as --check tells;
// nothing is written to disk. Rows are printed as they come, so that a
// container of a million entries lists in the memory of one, but for the
// start of each entry, kept to tell a walk that repeats.
#pragma once

#include "PathExpansion.h"

#include <vector>

namespace Zandorvik {

// Lists each job's container in turn: as text under a header row in aligned
// columns, or with Json as JSON Lines, one object a container as soon as it
// is done. A container that cannot be walked to its end lists the entries
// reached, then its failure with where the walk met it. Returns the exit
// status: 1 when any container failed, else 0.
int ListContainers(const std::vector<TContainerJob>& Jobs, bool Json);

} // namespace Zandorvik
