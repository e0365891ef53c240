/*
 * Runs each container's rebuild in turn on one thread, started by the constructor, filling in
 * results made beforehand. The thread keeps a progress snapshot under a mutex, and LastProgress
 * copies it. The cancel flag is checked before each container and is returned from each progress
 * report. Completion is published through an acquire/release flag. Finish joins the thread and
 * returns only the results that ran.
 */
#include "RebuildWorker.h"

#include "Failures.h"

#include <algorithm>

namespace Zandorvik {

namespace {

// A result for each container, made before the thread starts: the thread
// then only fills them in and needs no memory of its own for them.
std::vector<TRebuildResult> ResultsFor(const std::vector<std::string>& ContainerPaths)
{
    std::vector<TRebuildResult> Results(ContainerPaths.size());
    for (std::size_t Index = 0; Index < ContainerPaths.size(); ++Index)
        Results[Index].ContainerPath = ContainerPaths[Index];
    return Results;
}

} // namespace

TRebuildWorker::TRebuildWorker(const std::vector<std::string>& ContainerPaths, unsigned Threads,
                               const std::vector<TUnopenedPath>& Unopened)
    : FResults(ResultsFor(ContainerPaths)), FUnopened(Unopened), FThreads(Threads), FThread([this] { Run(); })
{
}

TRebuildWorker::~TRebuildWorker()
{
    // Cancel first, so the thread stops at its next report or before its next container instead of
    // finishing the batch.
    Cancel();
    if (FThread.joinable())
        FThread.join();
}

TBatchProgress TRebuildWorker::LastProgress() const
{
    const std::lock_guard<std::mutex> Lock(FProgressLock);
    return FProgress;
}

std::vector<TRebuildResult> TRebuildWorker::Finish()
{
    // Joining makes the thread's writes to FResults and FRunCount visible here.
    if (FThread.joinable())
        FThread.join();
    // If five containers are cancelled during the third, this returns three results, the third
    // with whatever its run ended with.
    return {FResults.begin(), FResults.begin() + static_cast<std::ptrdiff_t>(FRunCount)};
}

bool TRebuildWorker::Progress(const TRebuildProgress& Progress)
{
    {
        const std::lock_guard<std::mutex> Lock(FProgressLock);
        FProgress.Current = Progress;
    }
    // Returning false asks the rebuild under way to stop; the flag guards no other data, so
    // relaxed order suffices.
    return !FCancelRequested.load(std::memory_order_relaxed);
}

void TRebuildWorker::WalkStarted(const TContainerKind& Kind, std::int32_t Count, std::int64_t ContainerSize)
{
    FEnd.Started(Kind.HeaderLength, Count, ContainerSize);
}

void TRebuildWorker::EntryVisited(const TVisitedEntry& Entry)
{
    FEnd.Visited(Entry);
}

void TRebuildWorker::Run() noexcept
{
    {
        const std::lock_guard<std::mutex> Lock(FProgressLock);
        FProgress.ContainerCount = FResults.size();
    }
    for (TRebuildResult& Result : FResults) {
        if (FCancelRequested.load(std::memory_order_relaxed))
            break;
        RunOne(Result);
        ++FRunCount;
        const std::lock_guard<std::mutex> Lock(FProgressLock);
        FProgress.ContainersDone = FRunCount;
        FProgress.Current = TRebuildProgress();
    }
    // Release pairs with the acquire in Finished, so a caller that sees true also sees every
    // result.
    FFinished.store(true, std::memory_order_release);
}

void TRebuildWorker::RunOne(TRebuildResult& Result) noexcept
{
    // Reset for each container, so one run's warning never carries into the next.
    FEnd = TWalkEnd();
    try {
        const auto Unopened = std::find_if(FUnopened.begin(), FUnopened.end(), [&](const TUnopenedPath& Path) {
            return Path.Path == Result.ContainerPath;
        });
        // A listed unopened path is never rebuilt: it takes the missing-file caption and icon,
        // with its own text and no detail.
        if (Unopened != FUnopened.end()) {
            const TOutcomeMessage& Missing = OutcomeMessage(TRebuildOutcome::FileMissing);
            Result.Outcome = TRebuildOutcome::FileMissing;
            Result.Message = TDeferredMessage{Unopened->Text, Missing.Caption, Missing.Icon, {}};
            return;
        }
        TDeferredMessageBox Box;
        Result.Outcome = RebuildTable(Result.ContainerPath, Box, FThreads, this);
        Result.Message = Box.Message();
        if (Result.Outcome == TRebuildOutcome::Succeeded)
            Result.Warning = FEnd.Warning();
    } catch (...) {
        // Run is noexcept, so any exception is kept in the result instead, and ResultText reports
        // it.
        Result.Failure = std::current_exception();
    }
}

std::string ResultText(const TRebuildResult& Result, bool WithPlace)
{
    if (Result.Failure)
        return FailureDisplayText(Result.Failure, WithPlace);
    if (Result.Outcome == TRebuildOutcome::Succeeded || !Result.Message)
        return {};
    if (WithPlace && !Result.Message->Detail.empty())
        return Result.Message->Text + " " + Result.Message->Detail;
    return Result.Message->Text;
}

} // namespace Zandorvik
