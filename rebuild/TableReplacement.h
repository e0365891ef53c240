// A new .tbl on its way in: written whole elsewhere first, then put in the
// old one's place in one step, so that no failure or interrupt costs the
// user the table they had.
#pragma once

#include "Failures.h"
#include "FileAccess.h"
#include "FileStream.h"

#include <optional>
#include <string>

namespace Zandorvik {

// The name the old table's bytes are kept under beside it while the .tbl is
// rewritten in place.
std::string OldCopyFileName(const std::string& TablePath);

// A rewrite in place that failed once the old table was being overwritten:
// the failure's own text, then what the .tbl holds now (its old table again,
// or a torn one that no reader takes for whole).
class ERewriteFailure : public EFailure {
public:
    ERewriteFailure(const std::string& Cause, bool Restored);
};

class TTableReplacement {
public:
    // Opens the file the new table is written to: beside the .tbl where the
    // folder allows it, else in the system's temporary folder.
    TTableReplacement(TFileSystem& Files, const std::string& TablePath);
    // Removes the new file unless it has become the .tbl.
    ~TTableReplacement();
    TTableReplacement(const TTableReplacement&) = delete;
    TTableReplacement& operator=(const TTableReplacement&) = delete;

    // Where the new table is written.
    TFileStream& File() { return *FScratch; }

    // The steps that put the table in place, in the order TableGroup.h
    // gives for every rebuild, each once the one before has succeeded: the
    // check of the .tbl as creating it would check it (EFCreateError; see
    // TFileSystem::OpenTable), the flush of the new file (EWriteError),
    // which a group leaves out where it has flushed all its files at once,
    // and the step that puts it in place: renamed over the .tbl, or, where
    // the new file cannot take its place (it lies in the temporary folder,
    // or the .tbl has more than one name), the .tbl rewritten in place from
    // it with the room reserved first. A rewrite in place keeps the old
    // table's bytes in a flushed copy first and writes the table's header
    // last (see RewriteInPlace); a failure on the way puts the old table
    // back (ERewriteFailure).
    void Check(const TFileIdentity& Container);
    void Flush();
    // True when it renamed the new file, whose folder wants the flush.
    bool PutInPlace();

    const std::string& TablePath() const { return FTablePath; }
    // The old .tbl, where PutInPlace renamed over it while it was open.
    std::unique_ptr<TFileHandle> TakeOldTable() { return std::move(FOld.File); }
    // Once the new table is in place for good (its folder flushed): removes
    // the copy of an old table that a crash during a rewrite in place left
    // beside it, which the whole new table makes useless.
    void RemoveLeftCopy() noexcept;

private:
    // True when the new file takes the .tbl's place by a rename.
    bool Renames() const;
    void Rename();
    void RewriteInPlace();
    void CreateInPlace();

    TFileSystem& FFiles;
    std::string FTablePath;
    std::string FScratchPath; // empty for a file of the temporary folder
    std::optional<TFileStream> FScratch;
    bool FHeldByAnotherRun = false;
    TExistingTable FOld; // the .tbl as it stood at the check
};

} // namespace Zandorvik
