// The rebuild command: from a container path to a .tbl file beside it.
#pragma once

#include "CompressionStream.h"
#include "FileAccess.h"
#include "MessageBox.h"
#include "RebuildObserver.h"
#include "TableFile.h"
#include "TableGroup.h"

#include <string>

namespace Zandorvik {

// Cancelled is no message of its own: the run was stopped through its
// observer, and no box is shown for it.
enum class TRebuildOutcome { FileMissing, NotAvailable, Succeeded, Cancelled };

struct TOutcomeMessage {
    const char* Text;
    const char* Caption;
    TMessageIcon Icon;
};

// The box of one of the three outcomes that show one; Cancelled, which shows
// none, has an empty text and caption.
const TOutcomeMessage& OutcomeMessage(TRebuildOutcome Outcome);

// Checks the path, reads the container, writes the .tbl beside it, releases
// every file and buffer, then shows the outcome's box and returns the outcome.
// The path is used as given: a relative path is relative to the current
// directory. Anything else that goes wrong is an EFailure raised to the caller
// once everything the run held has been released; no box is shown for it.
// Observer, when given, is told of the progress and may cancel the run. Up
// to Threads threads compress the table (TCompressor).
TRebuildOutcome RebuildTable(const std::string& ContainerPath, TMessageBox& Box, unsigned Threads,
                             TRebuildObserver* Observer = nullptr);
// The same through Files in place of the system's own.
TRebuildOutcome RebuildTable(const std::string& ContainerPath, TMessageBox& Box, unsigned Threads,
                             TRebuildObserver* Observer, TFileSystem& Files);

// One container of a batch: the rebuild up to the point where its new table
// is whole and checked. Succeeded comes with the table, to be put in place
// by a TTableGroup together with others; the other outcomes with none, and
// no box is shown for any. Compressor is used again from one container to
// the next. Failures as RebuildTable's.
struct TPreparedRebuild {
    TRebuildOutcome Outcome = TRebuildOutcome::FileMissing;
    TPendingTable Table;
    // For NotAvailable: why (NotAvailableDetail).
    std::string Detail;
};
TPreparedRebuild PrepareRebuild(const TContainerPaths& Paths, TRebuildObserver* Observer, TFileSystem& Files,
                                TCompressor& Compressor);

} // namespace Zandorvik
