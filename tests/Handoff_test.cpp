/*
 * Tests the thread helpers. TFirstFailure keeps only the first exception handed to it. RunUnlocked
 * runs a task with a held lock released and returns what the task threw. TThreadGroup joins its
 * threads on Stop or at its end; the waiters leave only once Stopping is true and Wake is
 * signalled, so Stop must do both.
 */
#include "Handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace Zandorvik;

namespace {

std::exception_ptr Failure(const char* Message)
{
    return std::make_exception_ptr(std::runtime_error(Message));
}

TEST(FirstFailure, KeepsTheFirstOfSeveralAndSaysWhetherThereWasOne)
{
    TFirstFailure Kept;
    // Keep returns whether a failure is held after the call; a null one keeps nothing.
    EXPECT_FALSE(Kept.Keep(nullptr));
    EXPECT_FALSE(Kept);
    EXPECT_NO_THROW(Kept.Rethrow());
    EXPECT_TRUE(Kept.Keep(Failure("first")));
    // The second still returns true but is dropped, as the rethrow of "first" shows.
    EXPECT_TRUE(Kept.Keep(Failure("second")));
    EXPECT_TRUE(Kept);
    try {
        Kept.Rethrow();
        FAIL() << "nothing raised";
    } catch (const std::runtime_error& Error) {
        EXPECT_STREQ(Error.what(), "first");
    }
    Kept.Clear();
    EXPECT_FALSE(Kept);
    EXPECT_TRUE(Kept.Keep(Failure("after")));
    EXPECT_THROW(Kept.Rethrow(), std::runtime_error);
}

TEST(RunUnlocked, TheTaskRunsWithoutTheLockWhichIsHeldAgainAfterIt)
{
    std::mutex Lock;
    std::unique_lock<std::mutex> Hold(Lock);
    bool Free = false;
    EXPECT_FALSE(RunUnlocked(Hold, [&] {
        // try_lock succeeds only if RunUnlocked released the lock for the task.
        Free = Lock.try_lock();
        if (Free)
            Lock.unlock();
    }));
    EXPECT_TRUE(Free);
    EXPECT_TRUE(Hold.owns_lock());

    // The exception does not escape; it comes back as the result, with the lock held again.
    const std::exception_ptr Thrown = RunUnlocked(Hold, [] { throw std::runtime_error("task"); });
    EXPECT_TRUE(Hold.owns_lock());
    EXPECT_THROW(std::rethrow_exception(Thrown), std::runtime_error);
}

// Threads that wait for work until they are told to stop, as every user of
// the group does.
struct TWaiters {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Stopping = false;
    std::atomic<int> Stopped{0};
    void Run()
    {
        std::unique_lock<std::mutex> Hold(Lock);
        Wake.wait(Hold, [this] { return Stopping; });
        ++Stopped;
    }
};

TEST(ThreadGroup, StopWakesEveryWaitingThreadAndJoinsIt)
{
    TWaiters Waiters;
    TThreadGroup Group(Waiters.Lock, Waiters.Wake, Waiters.Stopping);
    for (int Thread = 0; Thread < 3; ++Thread)
        ASSERT_TRUE(Group.Start([&] { Waiters.Run(); }));
    EXPECT_EQ(Group.Size(), 3u);
    Group.Stop();
    EXPECT_EQ(Waiters.Stopped, 3);
    EXPECT_TRUE(Group.Empty());
    // A second stop finds nothing to join.
    Group.Stop();
}

TEST(ThreadGroup, ItsEndStopsTheThreadsLeft)
{
    TWaiters Waiters;
    {
        TThreadGroup Group(Waiters.Lock, Waiters.Wake, Waiters.Stopping);
        ASSERT_TRUE(Group.Start([&] { Waiters.Run(); }));
        ASSERT_TRUE(Group.Start([&] { Waiters.Run(); }));
    }
    EXPECT_EQ(Waiters.Stopped, 2);
}

} // namespace
