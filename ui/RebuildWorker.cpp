#include "RebuildWorker.h"

namespace Zandorvik {

TRebuildWorker::TRebuildWorker(const std::string& ContainerPath)
    : FContainerPath(ContainerPath), FThread([this] { Run(); })
{
}

TRebuildWorker::~TRebuildWorker()
{
    Cancel();
    if (FThread.joinable())
        FThread.join();
}

TRebuildProgress TRebuildWorker::LastProgress() const
{
    const std::lock_guard<std::mutex> Lock(FProgressLock);
    return FProgress;
}

TRebuildResult TRebuildWorker::Finish()
{
    if (FThread.joinable())
        FThread.join();
    FResult.Message = FBox.Message();
    return FResult;
}

bool TRebuildWorker::Progress(const TRebuildProgress& Progress)
{
    {
        const std::lock_guard<std::mutex> Lock(FProgressLock);
        FProgress = Progress;
    }
    return !FCancelRequested.load(std::memory_order_relaxed);
}

void TRebuildWorker::Run() noexcept
{
    try {
        FResult.Outcome = RebuildTable(FContainerPath, FBox, this);
    } catch (...) {
        FResult.Failure = std::current_exception();
    }
    FFinished.store(true, std::memory_order_release);
}

} // namespace Zandorvik
