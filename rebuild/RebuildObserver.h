// What a front end learns of a rebuild while it runs, and how it stops one.
#pragma once

#include "ContainerKind.h"
#include "WalkFindings.h"

#include <cstdint>
#include <exception>

namespace Zandorvik {

struct TRebuildProgress {
    std::int64_t EntriesWalked = 0;
    // The container's entry count; 0 when it is zero or negative.
    std::int64_t EntryCount = 0;
    // Bytes of the packed table fed to the compression so far.
    std::int64_t PackedBytes = 0;
    // Bytes of the .tbl written so far, its header included.
    std::int64_t BytesWritten = 0;
};

// Told of the progress now and then (every few hundred kilobytes or
// thousand entries, and once at the end of the walk), on the thread that
// runs the rebuild. Returning false cancels the run: it ends as a failure
// does, with the previous .tbl as it was, and the rebuild reports it as
// TRebuildOutcome::Cancelled.
class TRebuildObserver {
public:
    virtual ~TRebuildObserver() = default;
    virtual bool Progress(const TRebuildProgress& Progress) = 0;
    // Once the walk has read the container's count, before any entry.
    virtual void WalkStarted(const TContainerKind& Kind, std::int32_t Count, std::int64_t ContainerSize)
    {
        (void)Kind;
        (void)Count;
        (void)ContainerSize;
    }
    // Each entry the walk visits, once its header is read and before it is
    // packed: a listing shows them.
    virtual void EntryVisited(const TVisitedEntry& Entry) { (void)Entry; }
};

// Raised inside the rebuild when its observer cancels it; RebuildTable turns
// it into its Cancelled outcome, so it reaches no front end.
class ECancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled"; }
};

} // namespace Zandorvik
