// The one line of progress a batch shows on a terminal, and the lock that
// every printed line passes, so that the progress line is erased before a
// result takes its place.
#pragma once

#include "BatchProgress.h"
#include "Handoff.h"
#include "RebuildObserver.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Zandorvik {

struct TPrintedLine {
    bool Failure; // standard error; standard output otherwise
    std::string Text;
};

// The line is drawn on standard error by a thread of its own, at most every
// RedrawEvery, so that neither the workers nor a stream of results draw it
// more often; results erase it, and it comes back at the next redraw. Once
// the last job's report is delivered it is gone for good, before a summary.
class TProgressLine {
public:
    using TClock = std::chrono::steady_clock;

    // The size of a job's container, 0 for one that does no work.
    using TSizeOf = std::function<std::int64_t(std::size_t Job)>;

    // Shown only when Enabled, for a batch of Jobs jobs that has run for
    // ShowAfter; a job that has run as long is named in it. SizeOf, when
    // given, is asked for the sizes on the line's own thread, so that
    // finding them never holds the batch up.
    TProgressLine(bool Enabled, std::size_t Jobs, TSizeOf SizeOf = {},
                  std::chrono::milliseconds ShowAfter = std::chrono::milliseconds(1000));
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    // From the job's worker, as TBatchProgress takes them.
    void Started(std::size_t Job, const std::string& Name);
    void Update(std::size_t Job, const TRebuildProgress& Progress);
    void Finished(std::size_t Job);
    // The next job's report, in the order of the jobs, has been printed.
    void Delivered(bool Failed);

    // Erases the progress line, if one is shown, and prints Lines.
    void Print(const std::vector<TPrintedLine>& Lines);

    static constexpr std::chrono::milliseconds RedrawEvery{100};
    // An 80-column terminal takes the line without wrapping it, which would
    // leave each redraw below the one before.
    static constexpr std::size_t Width = 79;

private:
    void Redraw();
    void Erase();

    const bool FEnabled;
    const TSizeOf FSizeOf;
    const std::chrono::milliseconds FShowAfter;
    const TClock::time_point FStart;
    std::mutex FLock;
    std::condition_variable FStop;
    bool FStopping = false;
    TBatchProgress FBatch;
    bool FShown = false;
    std::string FShownText;
    std::size_t FShownWidth = 0;
    // Last, so that it starts once everything it uses is there.
    TThreadGroup FRedrawer{FLock, FStop, FStopping};
};

// Tells the progress line of one job what the rebuild reports, and keeps the
// last report: the one at the end of the walk once the walk is done. Never
// cancels.
class TJobProgress : public TRebuildObserver {
public:
    TJobProgress(TProgressLine& Line, std::size_t Job) : FLine(Line), FJob(Job) {}
    bool Progress(const TRebuildProgress& Progress) override
    {
        FLast = Progress;
        FLine.Update(FJob, Progress);
        return true;
    }
    void WalkStarted(const TContainerKind& Kind, std::int32_t Count, std::int64_t ContainerSize) override
    {
        FEnd.Started(Kind.HeaderLength, Count, ContainerSize);
    }
    void EntryVisited(const TVisitedEntry& Entry) override { FEnd.Visited(Entry); }
    const TRebuildProgress& Last() const { return FLast; }
    // What a walk that ended well calls for a warning about (TWalkEnd), or empty.
    std::string Warning() const { return FEnd.Warning(); }

private:
    TProgressLine& FLine;
    std::size_t FJob;
    TRebuildProgress FLast;
    TWalkEnd FEnd;
};

} // namespace Zandorvik
