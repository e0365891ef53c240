#include "TableReplacement.h"

#include "Failures.h"
#include "TableFile.h"

namespace Zandorvik {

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
    FScratch->Close();
    FScratch.reset();
}

void TTableReplacement::RewriteInPlace()
{
    bool Created = false;
    if (!FOld.File) {
        FOld.File = FFiles.CreateTable(FTablePath);
        Created = true;
    }
    try {
        TFileStream Table(std::move(FOld.File));
        const std::int64_t Length = FScratch->Size();
        // Changes nothing the file holds, so that an interrupt may still end
        // the program here, the old table as it was.
        Table.Handle().Reserve(Length);
        // From here the old table is overwritten: an interrupt waits until
        // the new one is whole.
        const TInterruptHold Hold;
        FScratch->Seek(0, TSeekOrigin::Beginning);
        Table.CopyFrom(*FScratch, Length);
        Table.Handle().SetSize(Length);
        Table.Handle().Flush();
        Table.Close();
        if (Created)
            FFiles.Keep(FTablePath);
    } catch (...) {
        if (Created)
            FFiles.Remove(FTablePath);
        throw;
    }
}

} // namespace Zandorvik
