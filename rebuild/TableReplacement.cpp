#include "TableReplacement.h"

#include "Failures.h"
#include "TableFile.h"
#include "WorkingMemory.h"

#include <algorithm>

namespace Zandorvik {

std::string OldCopyFileName(const std::string& TablePath)
{
    return TablePath + ".zandorvik-old";
}

ERewriteFailure::ERewriteFailure(const std::string& Cause, bool Restored)
    : EFailure(Cause + (Restored ? ". The old table is back in place"
                                 : ". The table is torn, and the next rebuild writes it whole"))
{
}

TTableReplacement::TTableReplacement(TFileSystem& Files, const std::string& TablePath)
    : FFiles(Files), FTablePath(TablePath)
{
    const std::string Beside = ScratchFileName(TablePath);
    TScratchFile Scratch = FFiles.CreateScratch(Beside);
    FHeldByAnotherRun = Scratch.HeldByAnotherRun;
    if (Scratch.File) {
        try {
            FScratchPath = Beside;
            FScratch.emplace(std::move(Scratch.File));
        } catch (...) {
            FFiles.Remove(Beside);
            throw;
        }
    } else {
        // Written elsewhere all the same, so that a container that cannot be
        // read still says so first.
        FScratch.emplace(FFiles.CreateTemporary());
    }
}

TTableReplacement::~TTableReplacement()
{
    // Removed while still open, so that no other run can take it over in
    // between and lose its own work to this removal.
    if (FScratch && !FScratchPath.empty())
        FFiles.Remove(FScratchPath);
}

void TTableReplacement::Check(const TFileIdentity& Container)
{
    if (FHeldByAnotherRun)
        throw FFiles.InUse(FTablePath);
    FOld = FFiles.OpenTable(FTablePath, Container);
}

void TTableReplacement::Flush()
{
    FScratch->Flush();
}

bool TTableReplacement::PutInPlace()
{
    if (!Renames()) {
        RewriteInPlace();
        return false;
    }
    Rename();
    return true;
}

bool TTableReplacement::Renames() const
{
    return !FScratchPath.empty() && FOld.Links <= 1;
}

void TTableReplacement::Rename()
{
    if (!FFiles.ReplacesOpenFiles())
        FOld.File.reset();
    FFiles.Replace(FScratchPath, FTablePath);
    FScratchPath.clear();
    // Closed quietly: it was flushed before the rename, and is the table in
    // place now, which no failure of the close can undo.
    FScratch.reset();
}

void TTableReplacement::RemoveLeftCopy() noexcept
{
    try {
        FFiles.RemoveLeftover(OldCopyFileName(FTablePath));
    } catch (...) {
        // A name that cannot be had is no leftover of ours.
    }
}

namespace {

constexpr std::size_t CopyChunkSize = 256 * 1024;

// Count bytes of Data at Offset of To; Touched once any of them went in.
void WriteAll(TFileHandle& To, std::int64_t Offset, const unsigned char* Data, std::size_t Count, bool& Touched)
{
    for (std::size_t Written = 0; Written < Count;) {
        const std::size_t Put =
            To.WriteAt(Offset + static_cast<std::int64_t>(Written), Data + Written, Count - Written);
        if (Put == 0)
            throw EWriteError();
        Touched = true;
        Written += Put;
    }
}

// Count bytes at Offset of From to the same offset of To, through Buffer.
void CopyAt(TFileHandle& From, TFileHandle& To, std::int64_t Offset, std::int64_t Count, TWorkingMemory& Buffer,
            bool& Touched)
{
    while (Count > 0) {
        const std::size_t Part = static_cast<std::size_t>(std::min<std::int64_t>(Count, Buffer.Size()));
        for (std::size_t Read = 0; Read < Part;) {
            const std::size_t Got =
                From.ReadAt(Offset + static_cast<std::int64_t>(Read), Buffer.Data() + Read, Part - Read);
            if (Got == 0)
                throw EReadError();
            Read += Got;
        }
        WriteAll(To, Offset, Buffer.Data(), Part, Touched);
        Offset += static_cast<std::int64_t>(Part);
        Count -= static_cast<std::int64_t>(Part);
    }
}

// Makes Table the Length bytes of Source, its header last: first a header
// of zeros, which no reader takes for a table of any length, then the body,
// then the header, each flushed before the next begins. Whatever stops it,
// the table on the disk is either its old self, or the whole of Source, or
// has a header of zeros. Touched once anything of Table has changed.
void WriteHeaderLast(TFileHandle& Table, TFileHandle& Source, std::int64_t Length, TWorkingMemory& Buffer,
                     bool& Touched)
{
    const unsigned char NoTable[TableHeaderSize] = {};
    WriteAll(Table, 0, NoTable, sizeof NoTable, Touched);
    Table.Flush();
    const std::int64_t Header = std::min<std::int64_t>(Length, TableHeaderSize);
    CopyAt(Source, Table, Header, Length - Header, Buffer, Touched);
    Table.SetSize(Length);
    Table.Flush();
    CopyAt(Source, Table, 0, Header, Buffer, Touched);
    Table.Flush();
}

// The old table's bytes, kept beside it (or, where its folder takes no new
// file, in the temporary folder) until its new one is whole on the disk.
class TOldCopy {
public:
    TOldCopy(TFileSystem& Files, const std::string& TablePath, TFileHandle& Table, std::int64_t Length,
             TWorkingMemory& Buffer)
        : FFiles(Files), FPath(OldCopyFileName(TablePath))
    {
        TScratchFile Beside = Files.CreateScratch(FPath);
        if (Beside.File) {
            FFile = std::move(Beside.File);
        } else {
            FPath.clear();
            FFile = Files.CreateTemporary();
        }
        try {
            bool Written = false;
            CopyAt(Table, *FFile, 0, Length, Buffer, Written);
            FFile->Flush();
            // Its name too, so that a power cut during the rewrite leaves the
            // copy beside the torn table. A folder that cannot be flushed
            // still has the copy, which puts the table back after a failure.
            if (!FPath.empty())
                Files.FlushFolders({FPath});
        } catch (...) {
            if (!FPath.empty())
                Files.Remove(FPath);
            throw;
        }
    }
    // Removed while still open, as a scratch file is.
    ~TOldCopy()
    {
        if (!FPath.empty())
            FFiles.Remove(FPath);
    }
    TOldCopy(const TOldCopy&) = delete;
    TOldCopy& operator=(const TOldCopy&) = delete;

    TFileHandle& File() { return *FFile; }

private:
    TFileSystem& FFiles;
    std::string FPath; // empty for a file of the temporary folder
    std::unique_ptr<TFileHandle> FFile;
};

} // namespace

void TTableReplacement::RewriteInPlace()
{
    if (!FOld.File) {
        CreateInPlace();
        return;
    }
    TFileHandle& Table = *FOld.File;
    TWorkingMemory Buffer(CopyChunkSize);
    const std::int64_t OldLength = Table.Size();
    const std::int64_t Length = FScratch->Size();
    // Neither changes anything the table holds, so that an interrupt may
    // still end the program here, the old table as it was; a full disk
    // fails here too.
    TOldCopy Kept(FFiles, FTablePath, Table, OldLength, Buffer);
    Table.Reserve(Length);
    {
        // From here the old table is overwritten: an interrupt waits until
        // it is the whole new one, or the old one again.
        const TInterruptHold Hold;
        bool Touched = false;
        try {
            WriteHeaderLast(Table, FScratch->Handle(), Length, Buffer, Touched);
        } catch (const EFailure& Failure) {
            if (!Touched)
                throw; // the old table as it was
            bool Restored = false;
            try {
                WriteHeaderLast(Table, Kept.File(), OldLength, Buffer, Touched);
                Restored = true;
            } catch (const EFailure&) {
                // Torn: its header of zeros tells every reader so.
            }
            throw ERewriteFailure(Failure.what(), Restored);
        }
    }
    // Closed quietly: the table is whole on the disk, which no failure of
    // the close can undo.
    FOld.File.reset();
}

void TTableReplacement::CreateInPlace()
{
    FOld.File = FFiles.CreateTable(FTablePath);
    try {
        TWorkingMemory Buffer(CopyChunkSize);
        const std::int64_t Length = FScratch->Size();
        FOld.File->Reserve(Length);
        // A new .tbl, which an interrupt removes until it is kept.
        const TInterruptHold Hold;
        bool Written = false;
        WriteHeaderLast(*FOld.File, FScratch->Handle(), Length, Buffer, Written);
        FOld.File.reset();
        FFiles.Keep(FTablePath);
    } catch (...) {
        // Closed first: Windows removes no file that is open unshared.
        FOld.File.reset();
        FFiles.Remove(FTablePath);
        throw;
    }
}

} // namespace Zandorvik
