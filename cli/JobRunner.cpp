#include "JobRunner.h"

#include "Handoff.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace Zandorvik {

namespace {

// How long the delivery waits for a job before it puts the tables of those
// delivered in place: short enough that a long job holds no line back, long
// enough that a stream of small jobs goes in place in groups.
constexpr std::chrono::milliseconds PutInPlacePause(20);

class TJobBoard {
public:
    TJobBoard(std::size_t Count, const std::function<std::size_t(std::size_t)>& EarlierOf, std::size_t Ahead)
        : FEarlierOf(EarlierOf), FAhead(std::max<std::size_t>(Ahead, 1)), FStarted(Count, false),
          FReports(std::min(Count, FAhead))
    {
    }

    // The first job not started whose earlier job of the same table is over,
    // waiting for one while there are jobs left; none when all have started
    // or the run is stopping.
    std::optional<std::size_t> Take()
    {
        std::unique_lock<std::mutex> Hold(FLock);
        for (;;) {
            while (FFirstWaiting < FStarted.size() && FStarted[FFirstWaiting])
                ++FFirstWaiting;
            if (FFirstWaiting == FStarted.size() || FStopping)
                return std::nullopt;
            const std::size_t Last = std::min(FStarted.size(), FDelivered + FAhead);
            for (std::size_t Job = FFirstWaiting; Job < Last; ++Job) {
                if (FStarted[Job])
                    continue;
                const std::size_t Earlier = FEarlierOf(Job);
                if (Earlier == NoJob || Earlier < FOver) {
                    FStarted[Job] = true;
                    return Job;
                }
            }
            FChanged.wait(Hold);
        }
    }

    void Done(std::size_t Job, TJobReport Report)
    {
        {
            const std::lock_guard<std::mutex> Hold(FLock);
            // No job runs Ahead past the first undelivered one: its place
            // in the ring is free.
            FReports[Job % FReports.size()] = std::move(Report);
        }
        FChanged.notify_all();
    }

    // True once Job is done, waiting for it up to For.
    bool DoneWithin(std::size_t Job, std::chrono::milliseconds For)
    {
        std::unique_lock<std::mutex> Hold(FLock);
        return FChanged.wait_for(Hold, For, [&] { return Slot(Job).has_value(); });
    }

    // The report of Job, once it is done; the jobs before it have been delivered.
    TJobReport Deliver(std::size_t Job)
    {
        std::unique_lock<std::mutex> Hold(FLock);
        FChanged.wait(Hold, [&] { return Slot(Job).has_value(); });
        TJobReport Report = std::move(*Slot(Job));
        Slot(Job).reset();
        FDelivered = Job + 1;
        Hold.unlock();
        FChanged.notify_all();
        return Report;
    }

    // The jobs before Count are over.
    void Over(std::size_t Count)
    {
        {
            const std::lock_guard<std::mutex> Hold(FLock);
            FOver = Count;
        }
        FChanged.notify_all();
    }

    // Starts up to Wanted workers, as many as the system gives; false for
    // none. They stop, once no more jobs may start, as the board goes.
    bool StartWorkers(std::size_t Wanted, const std::function<TJobReport(std::size_t, unsigned)>& Work)
    {
        while (FWorkers.Size() < Wanted) {
            const unsigned Worker = static_cast<unsigned>(FWorkers.Size());
            if (!FWorkers.Start([this, &Work, Worker] { WorkOn(Work, Worker); }))
                break;
        }
        return !FWorkers.Empty();
    }

private:
    std::optional<TJobReport>& Slot(std::size_t Job) { return FReports[Job % FReports.size()]; }

    void WorkOn(const std::function<TJobReport(std::size_t, unsigned)>& Work, unsigned Worker)
    {
        while (const std::optional<std::size_t> Job = Take())
            Done(*Job, Work(*Job, Worker));
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    const std::function<std::size_t(std::size_t)>& FEarlierOf;
    const std::size_t FAhead;
    std::vector<bool> FStarted;
    std::vector<std::optional<TJobReport>> FReports;
    std::size_t FFirstWaiting = 0;
    std::size_t FDelivered = 0;
    std::size_t FOver = 0;
    bool FStopping = false;
    // Last, so that they stop before anything they use goes.
    TThreadGroup FWorkers{FLock, FChanged, FStopping};
};

void RunOnThisThread(std::size_t Count, const std::function<std::size_t(std::size_t)>& EarlierOf,
                     const std::function<TJobReport(std::size_t, unsigned)>& Work,
                     const std::function<void(TJobReport&&)>& Deliver, const std::function<void()>& PutInPlace)
{
    std::size_t Over = 0;
    for (std::size_t Job = 0; Job < Count; ++Job) {
        const std::size_t Earlier = EarlierOf(Job);
        if (Earlier != NoJob && Earlier >= Over) {
            PutInPlace();
            Over = Job;
        }
        Deliver(Work(Job, 0));
    }
    PutInPlace();
}

} // namespace

void RunJobs(std::size_t Count, const std::function<std::size_t(std::size_t)>& EarlierOf, unsigned Threads,
             const std::function<TJobReport(std::size_t, unsigned)>& Work,
             const std::function<void(TJobReport&&)>& Deliver, const std::function<void()>& PutInPlace,
             std::size_t Ahead)
{
    // With one thread too the work runs on a worker, so that settling what
    // was delivered overlaps the next jobs.
    if (Count <= 1) {
        RunOnThisThread(Count, EarlierOf, Work, Deliver, PutInPlace);
        return;
    }
    TJobBoard Board(Count, EarlierOf, Ahead);
    if (!Board.StartWorkers(std::min<std::size_t>(std::max(Threads, 1u), Count), Work)) {
        RunOnThisThread(Count, EarlierOf, Work, Deliver, PutInPlace);
        return;
    }
    std::size_t Over = 0;
    for (std::size_t Job = 0; Job < Count; ++Job) {
        // A job of a table delivered and not yet over cannot start until
        // that is put in place: at once, rather than after the pause.
        const std::size_t Earlier = EarlierOf(Job);
        if ((Earlier != NoJob && Earlier >= Over) || !Board.DoneWithin(Job, PutInPlacePause)) {
            PutInPlace();
            Board.Over(Job);
            Over = Job;
        }
        Deliver(Board.Deliver(Job));
    }
    PutInPlace();
}

} // namespace Zandorvik
