#include "JobRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace Zandorvik {

namespace {

constexpr std::size_t NoJob = static_cast<std::size_t>(-1);

// How long the delivery waits for a job before it settles those delivered:
// short enough that a long job holds no line back, long enough that a
// stream of small jobs settles in groups.
constexpr std::chrono::milliseconds SettlePause(20);

// For each job, the earlier job of the same key, or NoJob.
std::vector<std::size_t> EarlierOfKey(const std::vector<std::string>& Keys)
{
    std::vector<std::size_t> Before(Keys.size(), NoJob);
    std::map<std::string, std::size_t> Last;
    for (std::size_t Job = 0; Job < Keys.size(); ++Job) {
        if (Keys[Job].empty())
            continue;
        const auto Found = Last.find(Keys[Job]);
        if (Found != Last.end())
            Before[Job] = Found->second;
        Last[Keys[Job]] = Job;
    }
    return Before;
}

class TJobBoard {
public:
    TJobBoard(const std::vector<std::string>& Keys, std::size_t Ahead)
        : FBefore(EarlierOfKey(Keys)), FAhead(std::max<std::size_t>(Ahead, 1)), FStarted(Keys.size(), false),
          FReports(Keys.size())
    {
    }

    // The first job not started whose earlier job of the same key is over,
    // waiting for one while there are jobs left; none when all have started.
    std::optional<std::size_t> Take()
    {
        std::unique_lock<std::mutex> Hold(FLock);
        for (;;) {
            while (FFirstWaiting < FStarted.size() && FStarted[FFirstWaiting])
                ++FFirstWaiting;
            if (FFirstWaiting == FStarted.size())
                return std::nullopt;
            const std::size_t Last = std::min(FStarted.size(), FDelivered + FAhead);
            for (std::size_t Job = FFirstWaiting; Job < Last; ++Job) {
                if (!FStarted[Job] && (FBefore[Job] == NoJob || FBefore[Job] < FOver)) {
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
            FReports[Job] = std::move(Report);
        }
        FChanged.notify_all();
    }

    // True once Job is done, waiting for it up to For.
    bool DoneWithin(std::size_t Job, std::chrono::milliseconds For)
    {
        std::unique_lock<std::mutex> Hold(FLock);
        return FChanged.wait_for(Hold, For, [&] { return FReports[Job].has_value(); });
    }

    // The report of Job, once it is done; the jobs before it have been delivered.
    TJobReport Deliver(std::size_t Job)
    {
        std::unique_lock<std::mutex> Hold(FLock);
        FChanged.wait(Hold, [&] { return FReports[Job].has_value(); });
        TJobReport Report = std::move(*FReports[Job]);
        FReports[Job].reset();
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

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    const std::vector<std::size_t> FBefore;
    const std::size_t FAhead;
    std::vector<bool> FStarted;
    std::vector<std::optional<TJobReport>> FReports;
    std::size_t FFirstWaiting = 0;
    std::size_t FDelivered = 0;
    std::size_t FOver = 0;
};

void WorkOn(TJobBoard& Board, const std::function<TJobReport(std::size_t, unsigned)>& Work, unsigned Worker)
{
    while (const std::optional<std::size_t> Job = Board.Take())
        Board.Done(*Job, Work(*Job, Worker));
}

void RunOnThisThread(const std::vector<std::string>& Keys, const std::function<TJobReport(std::size_t, unsigned)>& Work,
                     const std::function<void(const TJobReport&)>& Deliver, const std::function<void()>& Settle)
{
    const std::vector<std::size_t> Before = EarlierOfKey(Keys);
    std::size_t Over = 0;
    for (std::size_t Job = 0; Job < Keys.size(); ++Job) {
        if (Before[Job] != NoJob && Before[Job] >= Over) {
            Settle();
            Over = Job;
        }
        Deliver(Work(Job, 0));
    }
    Settle();
}

} // namespace

void RunJobs(const std::vector<std::string>& Keys, unsigned Threads, const std::function<TJobReport(std::size_t)>& Work,
             const std::function<void(const TJobReport&)>& Deliver)
{
    const auto Worker = [&](std::size_t Job, unsigned) { return Work(Job); };
    if (Threads <= 1)
        RunOnThisThread(Keys, Worker, Deliver, [] {});
    else
        RunJobs(
            Keys, Threads, Worker, Deliver, [] {}, Keys.size());
}

void RunJobs(const std::vector<std::string>& Keys, unsigned Threads,
             const std::function<TJobReport(std::size_t, unsigned)>& Work,
             const std::function<void(const TJobReport&)>& Deliver, const std::function<void()>& Settle,
             std::size_t Ahead)
{
    // With one thread too the work runs on a worker, so that settling what
    // was delivered overlaps the next jobs.
    if (Keys.size() <= 1) {
        RunOnThisThread(Keys, Work, Deliver, Settle);
        return;
    }
    TJobBoard Board(Keys, Ahead);
    std::vector<std::thread> Workers;
    const std::size_t Wanted = Threads < Keys.size() ? Threads : Keys.size();
    try {
        while (Workers.size() < Wanted)
            Workers.emplace_back(WorkOn, std::ref(Board), std::cref(Work), static_cast<unsigned>(Workers.size()));
    } catch (const std::system_error&) {
        // The system gives no more threads: those there are do the work.
    }
    if (Workers.empty()) {
        RunOnThisThread(Keys, Work, Deliver, Settle);
        return;
    }
    for (std::size_t Job = 0; Job < Keys.size(); ++Job) {
        if (!Board.DoneWithin(Job, SettlePause)) {
            Settle();
            Board.Over(Job);
        }
        Deliver(Board.Deliver(Job));
    }
    Settle();
    for (std::thread& Worker : Workers)
        Worker.join();
}

} // namespace Zandorvik
