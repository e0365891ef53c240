/*
 * Wraps the system's files so that a test can inject one chosen fault. TFaultyFiles picks, from
 * its TFault and public settings, which calls throw or return nothing. It wraps each handle it
 * hands out in a TFaultyHandle armed for the write, flush or reserve that should fail. Every
 * operation first reports a named step to OnStep, the handles' steps included, so a crash test can
 * end the process before that change reaches the disk.
 */
#include "FaultyFiles.h"

#include "Failures.h"

using namespace Zandorvik;

namespace ZandorvikTest {

std::size_t TFaultyHandle::WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count)
{
    ++Writes;
    FStep("write");
    // With WriteFailsOnce, only write number FailWriteAt returns 0: for FailWriteAt 3, writes 1, 2
    // and 4 go through.
    if (FailWriteAt && WriteFailsOnce)
        return Writes == FailWriteAt ? 0 : TForwardingHandle::WriteAt(Offset, Buffer, Count);
    // Otherwise write FailWriteAt stores half its bytes and every later write stores none. For
    // FailWriteAt 3 and Count 10, the third write stores 5 and the fourth returns 0; a 1-byte
    // third write returns 0.
    if (FailWriteAt && Writes >= FailWriteAt)
        return Writes == FailWriteAt && Count > 1 ? TForwardingHandle::WriteAt(Offset, Buffer, Count / 2) : 0;
    return TForwardingHandle::WriteAt(Offset, Buffer, Count);
}

void TFaultyHandle::Flush()
{
    FStep("flush");
    // FailFlush fails every flush and leaves Flushes uncounted. Otherwise the count is bumped
    // first, so FailFlushAt 2 fails the second flush and 0 never matches.
    if (FailFlush || ++Flushes == FailFlushAt)
        throw EWriteError();
    TForwardingHandle::Flush();
}

void TFaultyHandle::SetSize(std::int64_t Length)
{
    FStep("set size");
    TForwardingHandle::SetSize(Length);
}

void TFaultyHandle::Reserve(std::int64_t Length)
{
    FStep("reserve");
    if (FailReserve)
        throw EWriteError();
    TForwardingHandle::Reserve(Length);
    // A second step after the reservation lets a crash test stop once the reservation has been
    // made.
    FStep("reserved");
}

void TFaultyHandle::Close()
{
    FStep("close");
    TForwardingHandle::Close();
}

TScratchFile TFaultyFiles::CreateScratch(const std::string& Path)
{
    Step("create scratch");
    // These three faults also refuse the scratch file by returning an empty one, so the run goes
    // on without a scratch.
    if (FFault == TFault::ScratchRefused || FFault == TFault::TemporaryWriteFails || FFault == TFault::ReserveFails)
        return {};
    TScratchFile Scratch = TForwardingFiles::CreateScratch(Path);
    auto File = Wrap(std::move(Scratch.File));
    // Counted after the refusal check, so FlushFailsForScratch 1 names the first scratch actually
    // created.
    ++FScratches;
    if (File && FFault == TFault::ScratchWriteFails)
        File->FailWriteAt = FFailAt;
    if (File && (FFault == TFault::ScratchFlushFails || FScratches == FlushFailsForScratch))
        File->FailFlush = true;
    Scratch.File = std::move(File);
    return Scratch;
}

std::unique_ptr<TFileHandle> TFaultyFiles::CreateTemporary()
{
    Step("create temporary");
    auto File = Wrap(TForwardingFiles::CreateTemporary());
    if (FFault == TFault::TemporaryWriteFails)
        File->FailWriteAt = FFailAt;
    return File;
}

TExistingTable TFaultyFiles::OpenTable(const std::string& Path, const TFileIdentity& Container)
{
    Step("open table");
    if (FFault == TFault::TableRefused)
        throw EFCreateError(AbsolutePath(Path), "Access is denied");
    TExistingTable Old = TForwardingFiles::OpenTable(Path, Container);
    if (Old.File) {
        auto File = Wrap(std::move(Old.File));
        File->FailReserve = FFault == TFault::ReserveFails;
        // Armed after wrapping, so the test's ArmTable may set any of the handle's fault fields.
        ArmTable(*File);
        Old.File = std::move(File);
    }
    if (ForceInPlace && Old.File)
        Old.Links = 2;
    return Old;
}

std::unique_ptr<TFileHandle> TFaultyFiles::CreateTable(const std::string& Path)
{
    Step("create table");
    auto File = Wrap(TForwardingFiles::CreateTable(Path));
    File->FailReserve = FFault == TFault::ReserveFails;
    return File;
}

void TFaultyFiles::Keep(const std::string& TablePath) noexcept
{
    Step("keep");
    TForwardingFiles::Keep(TablePath);
}

void TFaultyFiles::Replace(const std::string& ScratchPath, const std::string& TablePath)
{
    Step("replace");
    if (FFault == TFault::ReplaceFails || TablePath == RefuseReplaceOf)
        throw EFCreateError(AbsolutePath(TablePath), "Access is denied");
    TForwardingFiles::Replace(ScratchPath, TablePath);
}

bool TFaultyFiles::FlushTogether(const std::vector<TFileHandle*>&)
{
    Step("flush together");
    // The files are not flushed here; only the step is reported.
    return false;
}

std::vector<std::string> TFaultyFiles::FlushFolders(const std::vector<std::string>& TablePaths)
{
    Step("flush folders");
    return TForwardingFiles::FlushFolders(TablePaths);
}

void TFaultyFiles::Remove(const std::string& ScratchPath) noexcept
{
    Step("remove");
    TForwardingFiles::Remove(ScratchPath);
}

std::unique_ptr<TFaultyHandle> TFaultyFiles::Wrap(std::unique_ptr<TFileHandle> Inner)
{
    if (!Inner)
        return nullptr;
    // A null handle stays null. The lambda holds this, so the handles' steps reach this object's
    // OnStep, and this object must outlive every handle it wraps.
    return std::make_unique<TFaultyHandle>(std::move(Inner), [this](const char* What) { Step(What); });
}

} // namespace ZandorvikTest
