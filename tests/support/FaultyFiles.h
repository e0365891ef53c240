// The system's files with a fault where a test asks for one, and a step
// counter that can end the process at any step that changes the disk, as a
// crash or power cut would.
#pragma once

#include "ForwardingFiles.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ZandorvikTest {

// A file handle in front of another that fails where the test says.
class TFaultyHandle : public TForwardingHandle {
public:
    TFaultyHandle(std::unique_ptr<Zandorvik::TFileHandle> Inner, std::function<void(const char*)> Step)
        : TForwardingHandle(std::move(Inner)), FStep(std::move(Step))
    {
    }

    std::size_t WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count) override;
    void Flush() override;
    void SetSize(std::int64_t Length) override;
    void Reserve(std::int64_t Length) override;
    void Close() override;

    int FailWriteAt = 0;         // half of this write, then nothing: a disk that fills
    bool WriteFailsOnce = false; // FailWriteAt alone takes nothing; later writes go in
    bool FailFlush = false;
    int FailFlushAt = 0; // this flush alone fails, counted from 1
    bool FailReserve = false;
    int Writes = 0;
    int Flushes = 0;

private:
    std::function<void(const char*)> FStep;
};

enum class TFault {
    None,
    ScratchWriteFails,
    ScratchFlushFails,
    TableRefused,
    ReplaceFails,
    ScratchRefused, // the folder takes no new file: written elsewhere, then in place
    TemporaryWriteFails,
    ReserveFails, // a full disk, found before the old table is touched
};

class TFaultyFiles : public TForwardingFiles {
public:
    explicit TFaultyFiles(TFault Fault, int FailAt = 1) : FFault(Fault), FFailAt(FailAt) {}

    Zandorvik::TScratchFile CreateScratch(const std::string& Path) override;
    std::unique_ptr<Zandorvik::TFileHandle> CreateTemporary() override;
    Zandorvik::TExistingTable OpenTable(const std::string& Path, const Zandorvik::TFileIdentity& Container) override;
    std::unique_ptr<Zandorvik::TFileHandle> CreateTable(const std::string& Path) override;
    void Keep(const std::string& TablePath) noexcept override;
    void Replace(const std::string& ScratchPath, const std::string& TablePath) override;
    // What the system would flush at once, each file's own flush does here,
    // so that a fault of one of them is found.
    bool FlushTogether(const std::vector<Zandorvik::TFileHandle*>& Files) override;
    // The old tables are closed at once, on the thread whose steps are
    // counted, not later in the background.
    bool ReplacesOpenFiles() override { return false; }
    std::vector<std::string> FlushFolders(const std::vector<std::string>& TablePaths) override;
    void Remove(const std::string& ScratchPath) noexcept override;

    // Called at each step; the crash tests end the process there.
    std::function<void(const char*)> OnStep = [](const char*) {};
    // Takes an existing .tbl for one with several names, to be rewritten in place.
    bool ForceInPlace = false;
    // Arms the faults of an existing .tbl once it is opened.
    std::function<void(TFaultyHandle&)> ArmTable = [](TFaultyHandle&) {};
    // The flush of this scratch file, counted from 1 in the order they are
    // made, fails.
    int FlushFailsForScratch = 0;
    // The .tbl at this path cannot be replaced.
    std::string RefuseReplaceOf;

private:
    void Step(const char* What) { OnStep(What); }
    std::unique_ptr<TFaultyHandle> Wrap(std::unique_ptr<Zandorvik::TFileHandle> Inner);

    TFault FFault;
    int FFailAt;
    int FScratches = 0;
};

} // namespace ZandorvikTest
