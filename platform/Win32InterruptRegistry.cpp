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

BOOL WINAPI OnConsoleEvent(DWORD)
{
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

TInterruptHold::TInterruptHold()
{
    ++Holds;
}

TInterruptHold::~TInterruptHold()
{
    --Holds;
}

} // namespace Zandorvik
