#include "TableGroup.h"

#include "Failures.h"

#include <algorithm>
#include <string>

namespace Zandorvik {

bool TTableGroup::FlushAllAtOnce()
{
    try {
        std::vector<TFileHandle*> Files;
        for (const TPendingTable& Pending : FTables)
            Files.push_back(&Pending.Table->File().Handle());
        return FFiles.FlushTogether(Files);
    } catch (const std::bad_alloc&) {
        return false; // each file's own flush does it all
    }
}

std::vector<TCommitted> TTableGroup::Commit()
{
    const std::size_t Count = FTables.size();
    std::vector<TCommitted> Ends;
    std::vector<char> Renamed;
    try {
        MapAllocationFailure([&] {
            Ends.resize(Count);
            Renamed.resize(Count);
        });
    } catch (...) {
        FTables.clear();
        throw;
    }
    // One step of one table, once the steps before it have succeeded.
    const auto Step = [&](std::size_t Index, auto&& Work) {
        if (Ends[Index].Failure)
            return;
        try {
            MapAllocationFailure(Work);
        } catch (...) {
            Ends[Index].Failure = std::current_exception();
        }
    };
    const bool Durable = Count > 1 && FlushAllAtOnce();
    if (!Durable)
        for (std::size_t Index = 0; Index < Count; ++Index)
            Step(Index, [&] { FTables[Index].Table->Flush(); });
    for (std::size_t Index = 0; Index < Count; ++Index)
        Step(Index, [&] { Renamed[Index] = FTables[Index].Table->PutInPlace(); });
    try {
        std::vector<std::string> Paths;
        Paths.reserve(Count);
        for (std::size_t Index = 0; Index < Count; ++Index)
            if (Renamed[Index])
                Paths.push_back(FTables[Index].Table->TablePath());
        const std::vector<std::string> Unflushed = FFiles.FlushFolders(Paths);
        for (std::size_t Index = 0, Path = 0; Index < Count; ++Index)
            if (Renamed[Index])
                Ends[Index].NotDurable = Unflushed[Path++];
    } catch (const std::bad_alloc&) {
        // The tables are in place all the same, but whether their folders
        // were flushed is not known.
        for (std::size_t Index = 0; Index < Count; ++Index)
            if (Renamed[Index] && Ends[Index].NotDurable.empty())
                Ends[Index].NotDurable = "Out of memory";
    }
    for (std::size_t Index = 0; Index < Count; ++Index)
        if (!Ends[Index].Failure)
            FTables[Index].Table->RemoveLeftCopy();
    std::vector<std::unique_ptr<TFileHandle>> OldTables;
    try {
        for (std::size_t Index = 0; Index < Count; ++Index)
            if (!Ends[Index].Failure)
                if (std::unique_ptr<TFileHandle> Old = FTables[Index].Table->TakeOldTable())
                    OldTables.push_back(std::move(Old));
    } catch (const std::bad_alloc&) {
        // Closed here, then, with the rest.
    }
    FTables.clear();
    FOldTables.Add(OldTables);
    return Ends;
}

namespace {

// How many files may wait to be closed before a group waits for them, and
// how many are closed at a time: a disk that is told of freed blocks one
// file at a time takes a few such messages at once, and each thread mostly
// waits on one.
constexpr std::size_t LateCloseLimit = 16;
constexpr std::size_t LateCloseThreads = 16;

} // namespace

void TLateClose::Add(std::vector<std::unique_ptr<TFileHandle>>& Files) noexcept
{
    if (Files.empty())
        return;
    try {
        // What no thread can close is closed here, once the lock is let go.
        std::deque<std::unique_ptr<TFileHandle>> ClosedHere;
        std::unique_lock<std::mutex> Hold(FLock);
        FRoom.wait(Hold, [this] { return FQueue.size() < LateCloseLimit; });
        for (std::unique_ptr<TFileHandle>& File : Files)
            FQueue.push_back(std::move(File));
        // No more threads than files to close: a single rebuild starts one.
        // Where the system gives no more, those there are close the rest.
        while (FThreads.Size() < std::min(LateCloseThreads, FQueue.size()))
            if (!FThreads.Start([this] { Run(); }))
                break;
        if (FThreads.Empty())
            ClosedHere.swap(FQueue);
    } catch (...) {
        // No room for the list: what is left closes here.
    }
    FQueued.notify_all();
    Files.clear();
}

void TLateClose::Run()
{
    std::unique_lock<std::mutex> Hold(FLock);
    for (;;) {
        FQueued.wait(Hold, [this] { return FStopping || !FQueue.empty(); });
        if (FQueue.empty())
            return;
        std::unique_ptr<TFileHandle> File = std::move(FQueue.front());
        FQueue.pop_front();
        const bool Room = FQueue.size() < LateCloseLimit;
        Hold.unlock();
        if (Room)
            FRoom.notify_all();
        File.reset();
        Hold.lock();
    }
}

} // namespace Zandorvik
