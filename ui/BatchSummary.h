// The summary that ends a click's rebuilds of several containers when not
// all of them went well.
#pragma once

#include "RebuildWorker.h"

#include <string>
#include <vector>

namespace Zandorvik {

// True when every container succeeded and none calls for a warning: the
// batch then ends with the plain "Succeed!" box instead of the summary.
bool BatchWentWell(const std::vector<TRebuildResult>& Results);

// A line for each container that did not succeed, with the text its own
// box would have shown and where the walk met the container, and for each
// that succeeded with a count that packs nothing, "warning: " and what that
// means; in the order run, a blank line between them, as a line the box
// wraps is easier told from the next so. Where the folder changes, a line
// "In FOLDER:", and each container under it named by its name in it. Last,
// how many of them all succeeded.
std::string BatchSummaryText(const std::vector<TRebuildResult>& Results);

} // namespace Zandorvik
