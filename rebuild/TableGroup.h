// New tables made durable together. A batch writes many tables; each of them
// flushed and renamed on its own would wait for the disk twice. A group
// flushes all of its new files at once where the system can (else one
// after another), renames them, then flushes each of their folders once:
// the old table of each stays until its new one is whole on the disk, so
// that after a crash or power cut at any step each .tbl is its old table or
// its whole new one.
#pragma once

#include "FileAccess.h"
#include "FileStream.h"
#include "TableReplacement.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Zandorvik {

// A new table that is whole and checked (TTableReplacement::Check), waiting
// to be put in place; released table first, then container.
struct TPendingTable {
    // The container it was made from, held open until then, without the
    // buffers its walk read it through.
    std::unique_ptr<TFileHandle> Container;
    std::unique_ptr<TTableReplacement> Table;
};

// Closes files on threads of its own: the old tables a group has renamed
// over, whose blocks the system frees as the last of each is closed. Where
// a file system tells the disk of each freed block at once, that waits on
// the disk, and several such waits go on at a time.
class TLateClose {
public:
    TLateClose() = default;
    // Closes what is left, then stops the threads.
    ~TLateClose();
    TLateClose(const TLateClose&) = delete;
    TLateClose& operator=(const TLateClose&) = delete;

    // Takes Files to close, waiting while many are still to be closed; closes
    // them at once where no thread can be had.
    void Add(std::vector<std::unique_ptr<TFileHandle>>& Files) noexcept;

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FQueued; // files to close, or stopping
    std::condition_variable FRoom;   // fewer files queued than the limit
    std::deque<std::unique_ptr<TFileHandle>> FQueue;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

// How one table of a group ended.
struct TCommitted {
    // Null for a table in place.
    std::exception_ptr Failure;
    // For a table in place whose folder could not be flushed: the system's
    // text for why. The table may not survive a power cut.
    std::string NotDurable;
};

class TTableGroup {
public:
    explicit TTableGroup(TFileSystem& Files) : FFiles(Files) {}

    // Room for Count tables, so that adding as many needs no memory.
    void Reserve(std::size_t Count) { FTables.reserve(Count); }
    void Add(TPendingTable Table) { FTables.push_back(std::move(Table)); }
    std::size_t Size() const { return FTables.size(); }

    // Puts every table of the group in place: all of them flushed, then
    // renamed, then their folders flushed. A table whose flush or rename
    // fails stays out with its old .tbl as it was; the others go on. Returns
    // how each table ended, in the order they were added; the group is then
    // empty and has released all it held but the old tables it renamed over,
    // which it closes in the background. EOutOfMemory when the list of
    // results cannot be had: then no table is put in place, and the group is
    // empty all the same.
    std::vector<TCommitted> Commit();

private:
    // Flushes the group's files together, where the system can (see
    // TFileSystem::FlushTogether). A group of one does not: its file's own
    // flush, as a single rebuild's, waits for no other program's writes,
    // which a flush of the whole file system would.
    bool FlushAllAtOnce();

    TFileSystem& FFiles;
    std::vector<TPendingTable> FTables;
    TLateClose FOldTables;
};

} // namespace Zandorvik
