// The operating system's files, as the rebuild needs them. One backend per
// platform implements this header; paths are UTF-8 throughout. The order in
// which a rebuild uses them to put a table in place is in TableGroup.h.
#pragma once

#include "Failures.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zandorvik {

// What tells one file from another, whatever names lead to it: the device
// and inode on POSIX, the volume serial number and file index on Windows.
struct TFileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t Index = 0;

    bool operator==(const TFileIdentity& Other) const { return Volume == Other.Volume && Index == Other.Index; }
};

// An open file. Destruction closes it quietly; Close reports a failure.
class TFileHandle {
public:
    TFileHandle() = default;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    virtual ~TFileHandle() = default;

    // Up to Count bytes from Offset; 0 at the end of the file or on an error
    // of the system, which the caller treats as a short read.
    virtual std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) = 0;
    // Up to Count bytes at Offset; 0 when the system takes none.
    virtual std::size_t WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count) = 0;
    virtual std::int64_t Size() = 0;
    virtual TFileIdentity Identity() = 0;
    // Makes what was written durable; EWriteError when the system cannot.
    virtual void Flush() = 0;
    // Makes the file Length bytes long; EWriteError.
    virtual void SetSize(std::int64_t Length) = 0;
    // Sets aside room on the disk for Length bytes without changing what the
    // file holds, so that a full disk fails here and not halfway through a
    // rewrite; EWriteError.
    virtual void Reserve(std::int64_t Length) = 0;
    // Releases the file; EWriteError when the system reports that written
    // data did not reach it.
    virtual void Close() = 0;
};

// The .tbl as it stands before a rebuild replaces it.
struct TExistingTable {
    // The file, open for reading and writing, shared with nobody, locked
    // against another run and not truncated; null when there is no .tbl, or
    // when it is a symbolic link, which is replaced and never written through.
    std::unique_ptr<TFileHandle> File;
    // How many names the file has; every one must see the new table.
    std::uint32_t Links = 0;
};

// The file a new table is written to beside its .tbl.
struct TScratchFile {
    // Null when the folder does not allow it, something that cannot be
    // removed stands at its name, or another run holds it.
    std::unique_ptr<TFileHandle> File;
    // A live run is writing this table now: this run will fail as creating
    // a file another opener holds does, once its own walk is done.
    bool HeldByAnotherRun = false;
};

// The files of one rebuild. The system's own serves the front ends; tests put
// one in front of it that fails on purpose.
class TFileSystem {
public:
    virtual ~TFileSystem() = default;

    // True when Path names an existing regular file: not a directory, and
    // not a pipe, socket or device that could stall or mislead a reader.
    virtual bool FileExists(const std::string& Path) = 0;
    // Path made absolute against the current directory, as the file
    // messages show it.
    virtual std::string AbsolutePath(const std::string& Path) = 0;
    // Opens an existing file, a container or a .tbl, for reading while
    // others may read and write it; EFOpenError when it cannot be opened.
    virtual std::unique_ptr<TFileHandle> OpenForReading(const std::string& Path) = 0;

    // The file a new table is written to beside its .tbl, at ScratchPath:
    // always created new by this run, never an existing file written into.
    // Whatever stands at the name and no live run holds (the leftover of an
    // earlier run, a link, another user's file) is removed by its name
    // first, its target and other names left as they are; what cannot be
    // removed (a folder, a file another program holds open) gives no file,
    // as a folder that takes no new file does. Until Replace or Remove, an
    // interrupt of the program removes it.
    virtual TScratchFile CreateScratch(const std::string& ScratchPath) = 0;
    // A file of the system's temporary folder that has no name and is gone
    // once closed, for a table that cannot be written beside its .tbl.
    // EFCreateError.
    virtual std::unique_ptr<TFileHandle> CreateTemporary() = 0;

    // Checks the .tbl at Path as creating it would: a directory, a file
    // that is read-only or held by another opener, or the open container
    // itself (Container, whatever name leads to it) is EFCreateError.
    virtual TExistingTable OpenTable(const std::string& Path, const TFileIdentity& Container) = 0;
    // A new, empty .tbl where there is none, which an interrupt of the
    // program removes until Keep is called for it; EFCreateError.
    virtual std::unique_ptr<TFileHandle> CreateTable(const std::string& Path) = 0;
    // The .tbl CreateTable made holds its whole table: it stays.
    virtual void Keep(const std::string& TablePath) noexcept = 0;
    // Puts the scratch file in the .tbl's place in one step, the .tbl's name
    // afterwards leading to the new file whatever it led to before. The
    // scratch stays open meanwhile, so that no other run takes it over. The
    // change is durable once FlushFolders has flushed the .tbl's folder
    // (where the system's rename is not durable of itself). EFCreateError
    // for the .tbl.
    virtual void Replace(const std::string& ScratchPath, const std::string& TablePath) = 0;
    // Makes many files durable together where the system can do that at
    // less cost than one at a time (on Linux, one flush of each of their
    // file systems). True when every one of them is durable now; false
    // leaves each to its own Flush, which finds its own failure.
    virtual bool FlushTogether(const std::vector<TFileHandle*>& Files)
    {
        (void)Files;
        return false;
    }
    // True where a file may be replaced while it is open. A group then
    // keeps each old .tbl open through its rename and lets it go later, in
    // the background: closing the last of a file is where the system frees
    // its blocks, which can wait for the disk.
    virtual bool ReplacesOpenFiles() { return false; }
    // Makes durable the renames that put these tables in place: each of
    // their folders flushed once. Returns for each table the system's text
    // for why its folder could not be flushed, empty where it was: its new
    // table is in place all the same, but may not survive a power cut.
    virtual std::vector<std::string> FlushFolders(const std::vector<std::string>& TablePaths)
    {
        return std::vector<std::string>(TablePaths.size());
    }
    // Removes a scratch file this run created, while it is still open.
    virtual void Remove(const std::string& ScratchPath) noexcept = 0;
    // Removes what an earlier run left at Path, as CreateScratch does, but
    // makes nothing there; costs one look where nothing stands.
    virtual void RemoveLeftover(const std::string& Path) noexcept = 0;
    // The create failure of a file at Path that another opener holds, in
    // the system's words.
    virtual EFCreateError InUse(const std::string& Path) = 0;
};

// The operating system's files.
TFileSystem& SystemFiles();

// While one lives, an interrupt of the program (Ctrl+C, a termination
// request, a closed console) waits: a table being rewritten in place is
// never left half old and half new by one.
class TInterruptHold {
public:
    TInterruptHold();
    ~TInterruptHold();
    TInterruptHold(const TInterruptHold&) = delete;
    TInterruptHold& operator=(const TInterruptHold&) = delete;
};

} // namespace Zandorvik
