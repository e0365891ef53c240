// How the program's threads hand work and failures to each other, and how
// they are stopped: every class of the compressor, the core and the command
// line that starts a thread does it this way. (The window's rebuild worker
// does not yet: its one thread is stopped by atomic flags and joined by
// hand.)
//
// The rules:
// 1. One lock guards everything the threads of a class share. A thread
//    waits on a condition of that lock with the predicate it waits for
//    (wait(Lock, [] { ... })), and whoever changes what a predicate reads
//    does it under the lock and then notifies the condition.
// 2. Work is done with the lock let go (RunUnlocked): the state under the
//    lock says whose a piece of memory is, so that no one else touches it
//    until the work is handed back under the lock.
// 3. A failure of the work is caught where it happened and kept under the
//    lock, the first one only (TFirstFailure); the side that hands the work
//    over raises it again at its next call. Whoever keeps one stops handing
//    out more work.
// 4. The threads of a class are a TThreadGroup, its last member, so that
//    they are stopped before anything they use goes: stopping sets the
//    flag their loop ends on, under the lock, wakes them on the condition
//    they wait on, and joins every one. No thread is ever left joinable.
// 5. A thread the system will not give is a return value (Start), never
//    an end of the program: the caller goes on without it or fails its own
//    way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Zandorvik {

// The first failure of the work a lock hands out; later ones are dropped.
// Read and changed under that lock.
class TFirstFailure {
public:
    // Keeps Failure unless one is kept already; true when there was a
    // failure at all, whether kept or dropped.
    bool Keep(std::exception_ptr Failure) noexcept
    {
        if (!Failure)
            return false;
        if (!FFailure)
            FFailure = std::move(Failure);
        return true;
    }
    explicit operator bool() const noexcept { return static_cast<bool>(FFailure); }
    // Raises the failure kept, if any.
    void Rethrow() const
    {
        if (FFailure)
            std::rethrow_exception(FFailure);
    }
    void Clear() noexcept { FFailure = nullptr; }

private:
    std::exception_ptr FFailure;
};

// Runs Task with Lock let go, and takes the lock again: the failure Task
// threw, or none.
template <class TTask>
std::exception_ptr RunUnlocked(std::unique_lock<std::mutex>& Lock, TTask&& Task) noexcept
{
    Lock.unlock();
    std::exception_ptr Failure;
    try {
        Task();
    } catch (...) {
        Failure = std::current_exception();
    }
    Lock.lock();
    return Failure;
}

// Threads stopped and joined on every path: Stop, or the destructor, sets
// Stopping under Lock, wakes those waiting on Wake, and joins them all.
class TThreadGroup {
public:
    TThreadGroup(std::mutex& Lock, std::condition_variable& Wake, bool& Stopping) noexcept
        : FLock(Lock), FWake(Wake), FStopping(Stopping)
    {
    }
    ~TThreadGroup() { Stop(); }
    TThreadGroup(const TThreadGroup&) = delete;
    TThreadGroup& operator=(const TThreadGroup&) = delete;

    // Starts one more thread running Body; false when the system gives no
    // thread, or no memory for it.
    template <class TBody>
    bool Start(TBody&& Body) noexcept
    {
        try {
            FThreads.emplace_back(std::forward<TBody>(Body));
            return true;
        } catch (const std::system_error&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    std::size_t Size() const noexcept { return FThreads.size(); }
    bool Empty() const noexcept { return FThreads.empty(); }

    // Stops the threads and waits for each; none is left afterwards.
    void Stop() noexcept
    {
        {
            const std::lock_guard<std::mutex> Hold(FLock);
            FStopping = true;
        }
        FWake.notify_all();
        for (std::thread& Thread : FThreads)
            Thread.join();
        FThreads.clear();
    }

private:
    std::mutex& FLock;
    std::condition_variable& FWake;
    bool& FStopping;
    std::vector<std::thread> FThreads;
};

} // namespace Zandorvik
