// An interrupt is handled on whichever thread the system picks, while other
// threads may be changing the list, and a signal handler may neither lock
// nor allocate. So a thread that changes the list blocks the interrupts on
// itself and counts itself as a writer; the handler that ends the program
// first says it is leaving, then waits until no writer is left, and only
// then reads the list. Each side checks the other's mark after setting its
// own (both sequentially consistent), so at least one of them sees the other:
// a writer that sees the program leaving touches nothing and waits for the
// end. A writer allocates nothing while it counts: the thread the handler
// interrupted may hold the allocator's lock.
#include "InterruptRegistry.h"

#include "FileAccess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace Zandorvik {

namespace {

const int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct TScratch {
    std::string Path;
    TScratch* Next = nullptr;
};

std::mutex WritersLock; // between threads that change the list
TScratch* Scratches = nullptr;
std::atomic<int> Writers{0};
std::atomic<bool> Leaving{false};
std::atomic<int> Holds{0};
std::atomic<int> PendingSignal{0};
std::atomic<bool> Catching{false};
std::atomic<int> Caught{0};
int WakePipe[2] = {-1, -1};

sigset_t InterruptSet()
{
    sigset_t Set;
    sigemptyset(&Set);
    for (const int Signal : InterruptSignals)
        sigaddset(&Set, Signal);
    return Set;
}

[[noreturn]] void WaitForTheEnd()
{
    for (;;)
        ::pause();
}

// Removes every scratch file and ends the program as Signal would have.
[[noreturn]] void Leave(int Signal)
{
    const sigset_t Interrupts = InterruptSet();
    ::pthread_sigmask(SIG_BLOCK, &Interrupts, nullptr);
    if (Leaving.exchange(true))
        WaitForTheEnd(); // another thread is ending the program
    while (Writers.load() != 0) {
    }
    for (const TScratch* Scratch = Scratches; Scratch; Scratch = Scratch->Next)
        ::unlink(Scratch->Path.c_str());
    std::signal(Signal, SIG_DFL);
    sigset_t Own;
    sigemptyset(&Own);
    sigaddset(&Own, Signal);
    ::pthread_sigmask(SIG_UNBLOCK, &Own, nullptr);
    std::raise(Signal);
    ::_exit(128 + Signal);
}

extern "C" void OnInterrupt(int Signal)
{
    int None = 0;
    if (Catching.load() && Caught.compare_exchange_strong(None, Signal)) {
        const int Saved = errno;
        const char Byte = 0;
        if (::write(WakePipe[1], &Byte, 1) < 0) {
            // Full already: a waiter has its byte.
        }
        errno = Saved;
        return;
    }
    if (Holds.load() > 0) {
        PendingSignal.store(Signal);
        return;
    }
    Leave(Signal);
}

// Changes the list with the interrupts blocked on this thread, so that no
// handler runs here while it is half changed.
template <class TChange>
void ChangeList(TChange&& Change)
{
    const sigset_t Interrupts = InterruptSet();
    sigset_t Before;
    ::pthread_sigmask(SIG_BLOCK, &Interrupts, &Before);
    struct TRestore {
        sigset_t& Mask;
        ~TRestore() { ::pthread_sigmask(SIG_SETMASK, &Mask, nullptr); }
    } Restore{Before};
    const std::lock_guard<std::mutex> Guard(WritersLock);
    ++Writers;
    if (Leaving.load()) {
        --Writers;
        WaitForTheEnd();
    }
    struct TDone {
        ~TDone() { --Writers; }
    } Done;
    Change();
}

} // namespace

void PrepareInterrupts()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        // A file-size limit makes a write fall short instead of ending the
        // program, so that a batch goes on with its next container.
        std::signal(SIGXFSZ, SIG_IGN);
        for (const int Signal : InterruptSignals) {
            struct sigaction Current {};
            if (::sigaction(Signal, nullptr, &Current) != 0 || Current.sa_handler == SIG_IGN)
                continue; // started to ignore it, as under nohup
            struct sigaction Handler {};
            Handler.sa_handler = OnInterrupt;
            Handler.sa_mask = InterruptSet();
            ::sigaction(Signal, &Handler, nullptr);
        }
    });
}

bool MakeScratch(const std::string& Path, const std::function<bool()>& Make)
{
    auto Scratch = std::make_unique<TScratch>();
    Scratch->Path = Path;
    bool Made = false;
    // As a writer of the list: an interrupt that comes meanwhile waits
    // until the file is made and listed, and one that came before it makes
    // the writer wait for the end, with no file made.
    ChangeList([&] {
        Made = Make();
        if (Made) {
            Scratch->Next = Scratches;
            Scratches = Scratch.release();
        }
    });
    return Made;
}

void UnregisterScratch(const std::string& Path) noexcept
{
    std::unique_ptr<TScratch> Gone;
    ChangeList([&] {
        for (TScratch** At = &Scratches; *At; At = &(*At)->Next) {
            if ((*At)->Path == Path) {
                Gone.reset(*At);
                *At = Gone->Next;
                return;
            }
        }
    });
}

void CatchInterrupts()
{
    PrepareInterrupts();
    static std::once_flag Once;
    std::call_once(Once, [] {
        if (::pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            WakePipe[0] = WakePipe[1] = -1;
        Catching.store(true);
    });
}

int CaughtInterrupt() noexcept
{
    return Caught.load();
}

void EndInterrupted()
{
    Leave(Caught.load());
}

int InterruptWakeDescriptor() noexcept
{
    return WakePipe[0];
}

TInterruptHold::TInterruptHold()
{
    ++Holds;
}

TInterruptHold::~TInterruptHold()
{
    if (--Holds == 0) {
        const int Signal = PendingSignal.exchange(0);
        if (Signal != 0)
            Leave(Signal);
    }
}

} // namespace Zandorvik
