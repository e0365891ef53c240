// One rebuild on a thread of its own, so that the window goes on answering
// while it runs. The window asks how far it got, may cancel it, and takes
// its result once it has finished.
#pragma once

#include "DeferredMessageBox.h"
#include "RebuildCommand.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Zandorvik {

struct TRebuildResult {
    TRebuildOutcome Outcome = TRebuildOutcome::Cancelled;
    // The outcome's box, for the outcomes that show one.
    std::optional<TDeferredMessage> Message;
    // What stopped the run, if it failed.
    std::exception_ptr Failure;
};

class TRebuildWorker : private TRebuildObserver {
public:
    // Starts the rebuild of ContainerPath.
    explicit TRebuildWorker(const std::string& ContainerPath);
    TRebuildWorker(const TRebuildWorker&) = delete;
    TRebuildWorker& operator=(const TRebuildWorker&) = delete;
    // Cancels a run still going and waits for its thread.
    ~TRebuildWorker() override;

    bool Finished() const noexcept { return FFinished.load(std::memory_order_acquire); }
    // The progress last reported.
    TRebuildProgress LastProgress() const;
    // The run stops at its next report, leaving the previous .tbl as it was.
    void Cancel() noexcept { FCancelRequested.store(true, std::memory_order_relaxed); }
    // Waits for the thread and gives what the run ended with.
    TRebuildResult Finish();

private:
    bool Progress(const TRebuildProgress& Progress) override;
    void Run() noexcept;

    std::string FContainerPath;
    TDeferredMessageBox FBox;
    TRebuildResult FResult;
    mutable std::mutex FProgressLock;
    TRebuildProgress FProgress;
    std::atomic<bool> FCancelRequested{false};
    std::atomic<bool> FFinished{false};
    // Last, so that it starts once everything it uses exists.
    std::thread FThread;
};

} // namespace Zandorvik
