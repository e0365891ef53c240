// The rebuild command: from a container path to a .tbl file beside it.
#pragma once

#include "MessageBox.h"

#include <string>

namespace Zandorvik {

enum class TRebuildOutcome { FileMissing, NotAvailable, Succeeded };

struct TOutcomeMessage {
    const char* Text;
    const char* Caption;
    TMessageIcon Icon;
};

const TOutcomeMessage& OutcomeMessage(TRebuildOutcome Outcome);

// Checks the path, reads the container, writes the .tbl beside it, releases
// every file and buffer, then shows the outcome's box and returns the outcome.
// The path is used as given: a relative path is relative to the current
// directory. Anything else that goes wrong is an EFailure raised to the caller
// once everything the run held has been released; no box is shown for it.
TRebuildOutcome RebuildTable(const std::string& ContainerPath, TMessageBox& Box);

} // namespace Zandorvik
