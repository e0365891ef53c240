// How a new table is put in place: the one sequence of every rebuild, a
// single container's (a group of one) and a batch's alike.
//
//   1. PrepareRebuild (RebuildCommand.h) walks the container into a new
//      table, written whole to a file of the run's own beside the .tbl (or
//      in the temporary folder, where the folder takes no new file), and
//      checks the .tbl as creating it would (TTableReplacement::Check). The
//      old .tbl is untouched.
//   2. TTableGroup::Add takes the table, and Commit, for the whole group:
//      a. flushes every new file: with one flush of their file system where
//         it is known to reach and report every file of it
//         (TFileSystem::FlushTogether), else each file's own; a group of one
//         flushes its own file, never the whole file system;
//      b. puts each in place: renamed over its .tbl (TFileSystem::Replace),
//         or, where the new file cannot take the .tbl's place (it lies in
//         the temporary folder, or the .tbl has several names), the .tbl
//         rewritten in place from it (TTableReplacement::PutInPlace);
//      c. flushes each renamed table's folder once (FlushFolders), which
//         makes the rename durable;
//      d. removes the copy of an old table that a crash during an earlier
//         rewrite in place left beside it (RemoveLeftCopy).
//
// Each step of a table begins only once the one before has succeeded; a
// table whose step fails drops out with its old .tbl as it was, and the
// others go on. The old table of each stays until its new one is whole on
// the disk, so that after a crash or power cut at any step each .tbl is its
// old table or its whole new one. Only a rewrite in place can be torn, and
// then its header is zeros, which no reader takes for a whole table, and
// the old table's bytes are in a flushed copy beside it. A
// batch's groups save the disk's waits: its many tables flushed and renamed
// one at a time would wait for the disk twice each.
#pragma once

#include "FileAccess.h"
#include "FileStream.h"
#include "Handoff.h"
#include "TableReplacement.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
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
    // The threads close what is left before they stop (TThreadGroup).
    TLateClose() = default;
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
    // Last, so that they stop before anything they use goes.
    TThreadGroup FThreads{FLock, FQueued, FStopping};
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
