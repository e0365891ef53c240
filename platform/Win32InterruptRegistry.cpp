// The system runs a console's control handler on a thread of its own, where
// locking is allowed: the list is one vector behind one mutex.
#include "InterruptRegistry.h"

#include "FileAccess.h"
#include "Utf8.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace Zandorvik {

namespace {

std::mutex ScratchLock;
std::vector<std::wstring> ScratchPaths;
std::atomic<int> Holds{0};
std::atomic<bool> Catching{false};
std::atomic<int> Caught{0}; // the console event, plus one

BOOL WINAPI OnConsoleEvent(DWORD Event)
{
    int None = 0;
    if ((Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT) && Catching.load() &&
        Caught.compare_exchange_strong(None, static_cast<int>(Event) + 1))
        return TRUE;
    // A rewrite in place finishes first; the system gives a closing console
    // some seconds.
    while (Holds.load() > 0)
        Sleep(10);
    const std::lock_guard<std::mutex> Guard(ScratchLock);
    // Each is open with delete sharing: it goes when the program ends.
    for (const std::wstring& Path : ScratchPaths)
        DeleteFileW(Path.c_str());
    return FALSE;
}

} // namespace

void PrepareInterrupts()
{
    static std::once_flag Once;
    std::call_once(Once, [] { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); });
}

bool MakeScratch(const std::string& Path, const std::function<bool()>& Make)
{
    std::wstring Wide = Utf8ToWide(Path);
    const std::lock_guard<std::mutex> Guard(ScratchLock);
    ScratchPaths.reserve(ScratchPaths.size() + 1);
    if (!Make())
        return false;
    ScratchPaths.push_back(std::move(Wide));
    return true;
}

void UnregisterScratch(const std::string& Path) noexcept
{
    try {
        const std::wstring Wide = Utf8ToWide(Path);
        const std::lock_guard<std::mutex> Guard(ScratchLock);
        const auto Found = std::find(ScratchPaths.begin(), ScratchPaths.end(), Wide);
        if (Found != ScratchPaths.end())
            ScratchPaths.erase(Found);
    } catch (...) {
        // A name that cannot be spelt was never registered.
    }
}

void CatchInterrupts()
{
    PrepareInterrupts();
    Catching.store(true);
}

int CaughtInterrupt() noexcept
{
    return Caught.load();
}

void EndInterrupted()
{
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

TInterruptHold::TInterruptHold()
{
    ++Holds;
}

TInterruptHold::~TInterruptHold()
{
    --Holds;
}

} // namespace Zandorvik
