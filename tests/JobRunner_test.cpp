/*
 * Tests RunJobs, which runs numbered jobs on worker threads and passes each report to a delivery
 * callback in job order. A function gives, for each job, the earlier job it must follow, or NoJob.
 * The local RunJobs wrapper builds that function from string keys, so jobs of one key run one
 * after another. The tests show jobs of different keys overlapping and jobs of one key kept apart
 * and in order. They cover no jobs at all and more threads than jobs. A later job of a key starts
 * only once its earlier job's report is delivered and settled.
 */
#include "JobRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace Zandorvik;

namespace {

// Job 3 fails and the others are rebuilt; the text is the job's number, so the delivery order can
// be read back, and the failed job still lets every later one be delivered.
TJobReport ReportOf(std::size_t Job)
{
    TJobReport Report;
    Report.Result = Job != 3 ? TJobResult::Rebuilt : TJobResult::Failed;
    Report.Text = std::to_string(Job);
    return Report;
}

std::vector<std::string> Delivered(const std::vector<TJobReport>& Reports)
{
    std::vector<std::string> Texts;
    for (const TJobReport& Report : Reports)
        Texts.push_back(Report.Text);
    return Texts;
}

// For each job, the earlier job of the same key, or NoJob; an empty key is
// a job's own.
std::function<std::size_t(std::size_t)> EarlierOfKey(const std::vector<std::string>& Keys)
{
    // Scans back from Job-1 (the test comes before the decrement, so job 0 never loops) and
    // returns the nearest job of the same key: for x, "", y, x, job 3 gives 0 and job 1 gives
    // NoJob.
    return [Keys](std::size_t Job) {
        for (std::size_t Earlier = Job; Earlier-- > 0;)
            if (!Keys[Job].empty() && Keys[Earlier] == Keys[Job])
                return Earlier;
        return NoJob;
    };
}

// Runs the jobs with nothing to settle, every job free to run ahead.
void RunJobs(const std::vector<std::string>& Keys, unsigned Threads, const std::function<TJobReport(std::size_t)>& Work,
             std::vector<TJobReport>& Reports)
{
    // Settling does nothing, the worker index is ignored, and the last argument is the job count.
    Zandorvik::RunJobs(
        Keys.size(), EarlierOfKey(Keys), Threads, [&](std::size_t Job, unsigned) { return Work(Job); },
        [&](TJobReport&& Report) { Reports.push_back(std::move(Report)); }, [] {}, Keys.size());
}

TEST(JobRunner, JobsRunAtOnceAndAreDeliveredInTheirOrder)
{
    // Job 0 ends only once job 1 has ended: that needs two threads, and job
    // 1's report still comes second.
    std::mutex Lock;
    std::condition_variable Changed;
    bool SecondDone = false;
    std::vector<TJobReport> Reports;
    RunJobs(
        std::vector<std::string>{"a", "b", "c"}, 2,
        [&](std::size_t Job) {
            std::unique_lock<std::mutex> Hold(Lock);
            // Job 0 waits for job 1 to run, so one thread would hang; finishing proves two jobs
            // overlapped.
            if (Job == 0)
                Changed.wait(Hold, [&] { return SecondDone; });
            if (Job == 1) {
                SecondDone = true;
                Changed.notify_all();
            }
            return ReportOf(Job);
        },
        Reports);
    EXPECT_EQ(Delivered(Reports), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(JobRunner, JobsOfOneKeyNeverRunAtOnceAndKeepTheirOrder)
{
    const std::vector<std::string> Keys = {"x", "", "y", "x", "", "x", "y", "x"};
    std::mutex Lock;
    std::map<std::string, int> Running;
    std::map<std::string, std::vector<std::size_t>> Order;
    std::vector<TJobReport> Reports;
    RunJobs(
        Keys, 4,
        [&](std::size_t Job) {
            const std::string& Key = Keys[Job];
            {
                const std::lock_guard<std::mutex> Hold(Lock);
                if (!Key.empty()) {
                    // A key's count must go from 0 to 1; a second job of that key running at once
                    // would make it 2.
                    EXPECT_EQ(++Running[Key], 1) << Job;
                    Order[Key].push_back(Job);
                }
            }
            // Yielding between start and end gives overlapping jobs of one key a chance to show.
            std::this_thread::yield();
            const std::lock_guard<std::mutex> Hold(Lock);
            if (!Key.empty())
                --Running[Key];
            return ReportOf(Job);
        },
        Reports);
    EXPECT_EQ(Order["x"], (std::vector<std::size_t>{0, 3, 5, 7}));
    EXPECT_EQ(Order["y"], (std::vector<std::size_t>{2, 6}));
    EXPECT_EQ(Delivered(Reports), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST(JobRunner, MoreThreadsThanJobsAndNoJobsAtAll)
{
    std::vector<TJobReport> Reports;
    // Two empty keys, so neither job waits for the other; 64 threads for 2 jobs must still deliver
    // both once.
    RunJobs(std::vector<std::string>(2), 64, ReportOf, Reports);
    EXPECT_EQ(Delivered(Reports), (std::vector<std::string>{"0", "1"}));
    Reports.clear();
    RunJobs({}, 8, ReportOf, Reports);
    EXPECT_TRUE(Reports.empty());
}

} // namespace

namespace {

TEST(JobRunner, SettledJobsAreOverBeforeALaterJobOfTheirKeyStarts)
{
    // A job's table is in place only once its report is delivered and
    // settled: the next job of its key waits for that, the others do not.
    const std::vector<std::string> Keys = {"x", "", "x", "y", "x"};
    for (const unsigned Threads : {1u, 2u, 3u}) {
        std::mutex Lock;
        std::vector<std::size_t> Delivered;
        std::vector<std::size_t> Settled; // how many were delivered at each settling
        std::vector<bool> Busy(Threads, false);
        Zandorvik::RunJobs(
            Keys.size(), EarlierOfKey(Keys), Threads,
            [&](std::size_t Job, unsigned Worker) {
                {
                    const std::lock_guard<std::mutex> Hold(Lock);
                    EXPECT_LT(Worker, Threads);
                    // Each worker index must run one job at a time.
                    EXPECT_FALSE(Busy[Worker]) << "two jobs at once on worker " << Worker;
                    Busy[Worker] = true;
                    if (Keys[Job] == "x" && Job > 0) {
                        // The x jobs are 0, 2 and 4: job 2 follows 0 and job 4 follows 2; a
                        // settling that saw more than Earlier deliveries came after Earlier's
                        // report, since delivery goes in job order.
                        const std::size_t Earlier = Job == 2 ? 0 : 2;
                        EXPECT_TRUE(!Settled.empty() && Settled.back() > Earlier) << Job << " started too soon";
                    }
                }
                std::this_thread::yield();
                const std::lock_guard<std::mutex> Hold(Lock);
                Busy[Worker] = false;
                return ReportOf(Job);
            },
            [&](TJobReport&& Report) {
                const std::lock_guard<std::mutex> Hold(Lock);
                Delivered.push_back(std::stoul(Report.Text));
            },
            [&] {
                const std::lock_guard<std::mutex> Hold(Lock);
                Settled.push_back(Delivered.size());
            },
            2);
        EXPECT_EQ(Delivered, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << Threads << " threads";
        ASSERT_FALSE(Settled.empty());
        EXPECT_EQ(Settled.back(), Keys.size()) << "the last settling comes after every delivery";
    }
}

TEST(JobRunner, ManyJobsOnFewWorkersAllComeThroughInOrder)
{
    // Many more jobs than the workers may run ahead of the deliveries.
    const std::size_t Count = 1000;
    std::atomic<int> Settles{0};
    std::vector<std::size_t> Delivered;
    Zandorvik::RunJobs(
        Count, [](std::size_t) { return NoJob; }, 2, [](std::size_t Job, unsigned) { return ReportOf(Job); },
        [&](TJobReport&& Report) { Delivered.push_back(std::stoul(Report.Text)); }, [&] { ++Settles; }, 8);
    ASSERT_EQ(Delivered.size(), Count);
    for (std::size_t Job = 0; Job < Count; ++Job)
        ASSERT_EQ(Delivered[Job], Job);
    // At least one settling, however the deliveries are grouped.
    EXPECT_GE(Settles.load(), 1);
}

} // namespace
