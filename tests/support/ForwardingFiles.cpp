/*
 * Each method passes its call unchanged to the wrapped handle or to SystemFiles(). No result is
 * altered or cached, so a derived fake differs from the system only where it overrides.
 */
#include "ForwardingFiles.h"

using namespace Zandorvik;

namespace ZandorvikTest {

std::size_t TForwardingHandle::ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count)
{
    // FInner is dereferenced without a check, so the handle must have been built around a non-null
    // inner handle.
    return FInner->ReadAt(Offset, Buffer, Count);
}

std::size_t TForwardingHandle::WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count)
{
    return FInner->WriteAt(Offset, Buffer, Count);
}

std::int64_t TForwardingHandle::Size()
{
    return FInner->Size();
}

TFileIdentity TForwardingHandle::Identity()
{
    return FInner->Identity();
}

void TForwardingHandle::Flush()
{
    FInner->Flush();
}

void TForwardingHandle::SetSize(std::int64_t Length)
{
    FInner->SetSize(Length);
}

void TForwardingHandle::Reserve(std::int64_t Length)
{
    FInner->Reserve(Length);
}

void TForwardingHandle::Close()
{
    // The inner handle is closed but still owned; it is destroyed only with this wrapper.
    FInner->Close();
}

bool TForwardingFiles::FileExists(const std::string& Path)
{
    // SystemFiles() is asked anew on every call; this class keeps no state of its own.
    return SystemFiles().FileExists(Path);
}

std::string TForwardingFiles::AbsolutePath(const std::string& Path)
{
    return SystemFiles().AbsolutePath(Path);
}

std::unique_ptr<TFileHandle> TForwardingFiles::OpenForReading(const std::string& Path)
{
    return SystemFiles().OpenForReading(Path);
}

TScratchFile TForwardingFiles::CreateScratch(const std::string& ScratchPath)
{
    // A fake that overrides this calls back here for the real scratch file and then wraps it, as
    // TFaultyFiles does.
    return SystemFiles().CreateScratch(ScratchPath);
}

std::unique_ptr<TFileHandle> TForwardingFiles::CreateTemporary()
{
    return SystemFiles().CreateTemporary();
}

TExistingTable TForwardingFiles::OpenTable(const std::string& Path, const TFileIdentity& Container)
{
    return SystemFiles().OpenTable(Path, Container);
}

std::unique_ptr<TFileHandle> TForwardingFiles::CreateTable(const std::string& Path)
{
    return SystemFiles().CreateTable(Path);
}

void TForwardingFiles::Keep(const std::string& TablePath) noexcept
{
    SystemFiles().Keep(TablePath);
}

void TForwardingFiles::Replace(const std::string& ScratchPath, const std::string& TablePath)
{
    SystemFiles().Replace(ScratchPath, TablePath);
}

bool TForwardingFiles::FlushTogether(const std::vector<TFileHandle*>& Files)
{
    return SystemFiles().FlushTogether(Files);
}

bool TForwardingFiles::ReplacesOpenFiles()
{
    // TFaultyFiles overrides this to return false instead of asking the system.
    return SystemFiles().ReplacesOpenFiles();
}

std::vector<std::string> TForwardingFiles::FlushFolders(const std::vector<std::string>& TablePaths)
{
    return SystemFiles().FlushFolders(TablePaths);
}

void TForwardingFiles::Remove(const std::string& ScratchPath) noexcept
{
    SystemFiles().Remove(ScratchPath);
}

void TForwardingFiles::RemoveLeftover(const std::string& Path) noexcept
{
    // TFaultyFiles does not override RemoveLeftover or InUse, so in the fault tests they always
    // act as the system does.
    SystemFiles().RemoveLeftover(Path);
}

EFCreateError TForwardingFiles::InUse(const std::string& Path)
{
    return SystemFiles().InUse(Path);
}

} // namespace ZandorvikTest
