// The rebuilds of one click on a thread of their own, so that the window
// goes on answering while they run: each container in turn, in the order
// given. The window asks how far they got, may cancel the rest, and takes
// their results once they have finished.
#pragma once

#include "DeferredMessageBox.h"
#include "RebuildCommand.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Zandorvik {

struct TRebuildResult {
    std::string ContainerPath;
    TRebuildOutcome Outcome = TRebuildOutcome::Cancelled;
    // The outcome's box, for the outcomes that show one.
    std::optional<TDeferredMessage> Message;
    // What stopped the run, if it failed.
    std::exception_ptr Failure;
    // For a success: what the walk calls for a warning about (a count that
    // packs nothing, bytes before the count that no entry covers: TWalkEnd),
    // or empty.
    std::string Warning;
};

// A path of a click that stands for no container (a folder without any, or a
// part of a folder's tree that cannot be read), and the text its run ends
// with instead of a rebuild.
struct TUnopenedPath {
    std::string Path;
    std::string Text;
};

struct TBatchProgress {
    std::size_t ContainersDone = 0;
    std::size_t ContainerCount = 0;
    // Of the container under way.
    TRebuildProgress Current;
};

class TRebuildWorker : private TRebuildObserver {
public:
    // Starts the rebuilds of ContainerPaths, each compressed on up to
    // Threads threads. A path among Unopened is not rebuilt: its run ends as
    // a missing file does, with its text.
    TRebuildWorker(const std::vector<std::string>& ContainerPaths, unsigned Threads,
                   const std::vector<TUnopenedPath>& Unopened = {});
    TRebuildWorker(const TRebuildWorker&) = delete;
    TRebuildWorker& operator=(const TRebuildWorker&) = delete;
    // Cancels the runs still to go and waits for the thread.
    ~TRebuildWorker() override;

    bool Finished() const noexcept { return FFinished.load(std::memory_order_acquire); }
    // The progress last reported.
    TBatchProgress LastProgress() const;
    // The run under way stops at its next report, leaving its previous .tbl
    // as it was, and none after it starts; those finished stay.
    void Cancel() noexcept { FCancelRequested.store(true, std::memory_order_relaxed); }
    // Waits for the thread and gives what each container's run ended with,
    // in order; a cancelled batch ends with the run it stopped.
    std::vector<TRebuildResult> Finish();

private:
    bool Progress(const TRebuildProgress& Progress) override;
    void WalkStarted(const TContainerKind& Kind, std::int32_t Count, std::int64_t ContainerSize) override;
    void EntryVisited(const TVisitedEntry& Entry) override;
    void Run() noexcept;
    void RunOne(TRebuildResult& Result) noexcept;

    // One for each container; the first FRunCount have run. Written by the
    // thread alone until it has ended.
    std::vector<TRebuildResult> FResults;
    std::size_t FRunCount = 0;
    const std::vector<TUnopenedPath> FUnopened;
    const unsigned FThreads;
    // Of the run under way.
    TWalkEnd FEnd;
    mutable std::mutex FProgressLock;
    TBatchProgress FProgress;
    std::atomic<bool> FCancelRequested{false};
    std::atomic<bool> FFinished{false};
    // Last, so that it starts once everything it uses exists.
    std::thread FThread;
};

// The text the user is shown for a run that did not succeed: its outcome's,
// or its failure's as the failure display shows it, and with WithPlace,
// where the walk met its container, or why its file is of neither kind,
// after it; empty for a success.
std::string ResultText(const TRebuildResult& Result, bool WithPlace = false);

} // namespace Zandorvik
