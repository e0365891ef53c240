#include "JobRunner.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace Zandorvik {

namespace {

constexpr std::size_t NoJob = static_cast<std::size_t>(-1);

class TJobBoard {
public:
    explicit TJobBoard(const std::vector<std::string>& Keys)
        : FBefore(Keys.size(), NoJob), FStarted(Keys.size(), false), FReports(Keys.size())
    {
        std::map<std::string, std::size_t> Last;
        for (std::size_t Job = 0; Job < Keys.size(); ++Job) {
            if (Keys[Job].empty())
                continue;
            const auto Found = Last.find(Keys[Job]);
            if (Found != Last.end())
                FBefore[Job] = Found->second;
            Last[Keys[Job]] = Job;
        }
    }

    // The first job not started whose earlier job of the same key is done,
    // waiting for one while there are jobs left; none when all have started.
    std::optional<std::size_t> Take()
    {
        std::unique_lock<std::mutex> Hold(FLock);
        for (;;) {
            while (FFirstWaiting < FStarted.size() && FStarted[FFirstWaiting])
                ++FFirstWaiting;
            if (FFirstWaiting == FStarted.size())
                return std::nullopt;
            for (std::size_t Job = FFirstWaiting; Job < FStarted.size(); ++Job) {
                if (!FStarted[Job] && (FBefore[Job] == NoJob || FReports[FBefore[Job]])) {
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

    TJobReport WaitFor(std::size_t Job)
    {
        std::unique_lock<std::mutex> Hold(FLock);
        FChanged.wait(Hold, [&] { return FReports[Job].has_value(); });
        return *FReports[Job];
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::size_t> FBefore;
    std::vector<bool> FStarted;
    std::vector<std::optional<TJobReport>> FReports;
    std::size_t FFirstWaiting = 0;
};

void WorkOn(TJobBoard& Board, const std::function<TJobReport(std::size_t)>& Work)
{
    while (const std::optional<std::size_t> Job = Board.Take())
        Board.Done(*Job, Work(*Job));
}

} // namespace

void RunJobs(const std::vector<std::string>& Keys, unsigned Threads, const std::function<TJobReport(std::size_t)>& Work,
             const std::function<void(const TJobReport&)>& Deliver)
{
    if (Threads <= 1 || Keys.size() <= 1) {
        for (std::size_t Job = 0; Job < Keys.size(); ++Job)
            Deliver(Work(Job));
        return;
    }
    TJobBoard Board(Keys);
    std::vector<std::thread> Workers;
    const std::size_t Wanted = Threads < Keys.size() ? Threads : Keys.size();
    try {
        while (Workers.size() < Wanted)
            Workers.emplace_back(WorkOn, std::ref(Board), std::cref(Work));
    } catch (const std::system_error&) {
        // The system gives no more threads: those there are do the work.
    }
    if (Workers.empty())
        WorkOn(Board, Work);
    for (std::size_t Job = 0; Job < Keys.size(); ++Job)
        Deliver(Board.WaitFor(Job));
    for (std::thread& Worker : Workers)
        Worker.join();
}

} // namespace Zandorvik
