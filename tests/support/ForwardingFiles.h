// The system's files with nothing changed, for a test's fake to derive from
// and override only the calls it changes: TForwardingFiles asks SystemFiles()
// every call, TForwardingHandle asks the handle it wraps.
#pragma once

#include "FileAccess.h"

#include <memory>
#include <string>
#include <vector>

namespace ZandorvikTest {

// A handle that owns one inner handle and passes every call to it. A derived handle overrides only
// what it alters and calls back into these methods for the real work.
class TForwardingHandle : public Zandorvik::TFileHandle {
public:
    // Takes sole ownership of Inner. Inner must not be null, since every call dereferences it;
    // TFaultyFiles::Wrap returns null rather than wrapping one.
    explicit TForwardingHandle(std::unique_ptr<Zandorvik::TFileHandle> Inner) : FInner(std::move(Inner)) {}

    std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) override;
    std::size_t WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count) override;
    std::int64_t Size() override;
    Zandorvik::TFileIdentity Identity() override;
    void Flush() override;
    void SetSize(std::int64_t Length) override;
    void Reserve(std::int64_t Length) override;
    void Close() override;

private:
    // Released only when this handle is destroyed; Close leaves it owned.
    std::unique_ptr<Zandorvik::TFileHandle> FInner;
};

// Has no fields: every call goes to SystemFiles(), so instances are interchangeable, and a derived
// fake keeps its own state alongside.
class TForwardingFiles : public Zandorvik::TFileSystem {
public:
    bool FileExists(const std::string& Path) override;
    std::string AbsolutePath(const std::string& Path) override;
    std::unique_ptr<Zandorvik::TFileHandle> OpenForReading(const std::string& Path) override;
    Zandorvik::TScratchFile CreateScratch(const std::string& ScratchPath) override;
    std::unique_ptr<Zandorvik::TFileHandle> CreateTemporary() override;
    Zandorvik::TExistingTable OpenTable(const std::string& Path, const Zandorvik::TFileIdentity& Container) override;
    std::unique_ptr<Zandorvik::TFileHandle> CreateTable(const std::string& Path) override;
    void Keep(const std::string& TablePath) noexcept override;
    void Replace(const std::string& ScratchPath, const std::string& TablePath) override;
    bool FlushTogether(const std::vector<Zandorvik::TFileHandle*>& Files) override;
    // Overridden by TFaultyFiles to return false, so that closing old tables happens on the
    // counted thread.
    bool ReplacesOpenFiles() override;
    std::vector<std::string> FlushFolders(const std::vector<std::string>& TablePaths) override;
    void Remove(const std::string& ScratchPath) noexcept override;
    void RemoveLeftover(const std::string& Path) noexcept override;
    Zandorvik::EFCreateError InUse(const std::string& Path) override;
};

} // namespace ZandorvikTest
