// The check of a .tbl against its container: the packed table a rebuild
// would write is computed and compared, streamed, with the one the .tbl
// holds. Nothing is written.
#pragma once

#include "FileAccess.h"
#include "RebuildObserver.h"

#include <string>

namespace Zandorvik {

enum class TCheckOutcome {
    FileMissing,  // the container, as for a rebuild
    NotAvailable, // the container is of neither kind, as for a rebuild
    UpToDate,     // the .tbl holds exactly what a rebuild would write into it
    Differs,      // a sound .tbl, of another packed table
    NoTable,      // no .tbl beside the container
    TableDamaged, // a header or zlib stream that does not hold together
    Cancelled,    // stopped through the observer
};

// The line a front end prints for the outcome; FileMissing and NotAvailable
// have the rebuild's own texts. Cancelled has none.
const char* CheckOutcomeText(TCheckOutcome Outcome);

// True for the one outcome that is not a complaint.
inline bool CheckPassed(TCheckOutcome Outcome)
{
    return Outcome == TCheckOutcome::UpToDate;
}

// Walks the container as RebuildTable does and compares the result with the
// .tbl that TableFileName gives, in constant memory: the .tbl's header must
// give the size of its stream and of the inflated body, its stream must be
// one whole zlib stream and its body the packed table; inflating stops as
// soon as the body passes the length its header gives, so a small .tbl that
// would inflate to gigabytes is found damaged at once. The container's
// failures are the rebuild's (EReadError, EFOpenError, EOutOfMemory, ...),
// raised once everything is released; a .tbl that cannot be opened is
// EFOpenError, and one that cannot be read as far as its size is EReadError.
TCheckOutcome CheckTable(const std::string& ContainerPath, TRebuildObserver* Observer = nullptr);
// The same through Files in place of the system's own.
TCheckOutcome CheckTable(const std::string& ContainerPath, TRebuildObserver* Observer, TFileSystem& Files);

} // namespace Zandorvik
