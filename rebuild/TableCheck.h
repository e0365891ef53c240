// The check of a .tbl against its container: the packed table a rebuild
// would write is computed and compared, streamed, with the one the .tbl
// holds. Nothing is written.
#pragma once

#include "FileAccess.h"
#include "RebuildObserver.h"
#include "TableFile.h"

#include <cstdint>
#include <optional>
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

// Where a .tbl's packed table first differs from the one its container's
// walk gives.
struct TTableDifference {
    // The entry, counted from 1, of Count; 0 for the count itself.
    std::int64_t Entry = 0;
    std::int32_t Count = 0;
    // Where that entry starts in the container.
    std::int64_t Offset = 0;
    // True when the .tbl's table goes on past the walk's last entry.
    bool PastTheEnd = false;
};

// "they first differ at entry 3 of 5, at offset 1893 (0x765)".
std::string DescribeDifference(const TTableDifference& Difference);

// What a check found beside its outcome.
struct TCheckFindings {
    // The .tbl's two lengths, where its header gives the size of its stream.
    std::optional<std::int64_t> TableCompressedLength;
    std::optional<std::int64_t> TablePackedLength;
    // The packed table the walk gives.
    std::int64_t PackedLength = 0;
    // For Differs: where the two tables first differ.
    std::optional<TTableDifference> Difference;
    // For NotAvailable: why (NotAvailableDetail).
    std::string Detail;
};

// The outcome's line with what the findings tell of it: for a table that
// differs, "differs from its container; they first differ at ..."; for a
// file of neither kind, "This file is not available!" and why.
std::string CheckFindingsText(TCheckOutcome Outcome, const TCheckFindings& Findings);

// Walks the container as RebuildTable does and compares the result with its
// .tbl (TContainerPaths), in constant memory: the .tbl's header must
// give the size of its stream and of the inflated body, its stream must be
// one whole zlib stream and its body the packed table; inflating stops as
// soon as the body passes the length its header gives, so a small .tbl that
// would inflate to gigabytes is found damaged at once. The container's
// failures are the rebuild's (EReadError, EFOpenError, EOutOfMemory, ...),
// raised once everything is released; a .tbl that cannot be opened is
// EFOpenError, and one that cannot be read as far as its size is EReadError.
// Findings, when given, is told what the check found beside its outcome.
TCheckOutcome CheckTable(const TContainerPaths& Paths, TRebuildObserver* Observer = nullptr,
                         TCheckFindings* Findings = nullptr);
// The same through Files in place of the system's own.
TCheckOutcome CheckTable(const TContainerPaths& Paths, TRebuildObserver* Observer, TFileSystem& Files,
                         TCheckFindings* Findings = nullptr);

} // namespace Zandorvik
