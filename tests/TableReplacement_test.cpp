// A rebuild never costs the user a table: whatever fails, stops or dies on the
// way, the .tbl is the old one byte for byte or the complete new one, and no
// file of the run is left behind but a named leftover the next run removes.
#include "Expectations.h"
#include "Failures.h"
#include "FileAccess.h"
#include "RebuildCommand.h"
#include "TableFile.h"
#include "TableGroup.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#ifdef _WIN32
#include "Win32Support.h"
#else
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

namespace fs = std::filesystem;

const int F = 28;
const std::string Older = "an older table the game still loads";

// A container large enough to take a while, of data that compresses as real
// entries do: runs of text beside bytes that do not repeat.
TBytes LargeContainer(int Entries, std::size_t EntrySize)
{
    TBytes Body;
    std::uint32_t Seed = 12345;
    for (int Index = 0; Index < Entries; ++Index) {
        TBytes Data(EntrySize);
        for (std::size_t At = 0; At < Data.size(); ++At) {
            Seed = Seed * 1103515245u + 12345u;
            Data[At] =
                At % 64 < 32 ? static_cast<unsigned char>('a' + At % 23) : static_cast<unsigned char>(Seed >> 24);
        }
        const TBytes One = Entry(F, Data, static_cast<unsigned char>(Index));
        Body.insert(Body.end(), One.begin(), One.end());
    }
    return Container("FMB ", Body, Entries);
}

// The names in a folder.
std::set<std::string> Names(const std::string& Folder)
{
    std::set<std::string> Found;
    for (const auto& Item : fs::directory_iterator(fs::u8path(Folder)))
        Found.insert(Item.path().filename().u8string());
    return Found;
}

// The packed table a .tbl holds, checked whole: both lengths, the stream's end.
TBytes TableContent(const std::string& Path)
{
    const TBytes File = ReadFile(Path);
    const TTableFile Table = SplitTableFile(File);
    EXPECT_EQ(File.size(), 8u + Table.CompressedLength) << Path;
    const TBytes Packed = Inflate(Table.Stream);
    EXPECT_EQ(Packed.size(), Table.PackedLength) << Path;
    return Packed;
}

// The packed table of the containers LargeContainer and the small ones make:
// everything but the magic, with the count moved to the front.
TBytes ExpectedTable(const TBytes& ContainerBytes)
{
    TBytes Packed(ContainerBytes.size() - 4);
    std::copy(ContainerBytes.end() - 4, ContainerBytes.end(), Packed.begin());
    std::copy(ContainerBytes.begin() + 4, ContainerBytes.end() - 4, Packed.begin() + 4);
    return Packed;
}

// A file handle in front of another that fails where the test says.
class TFaultyHandle : public TFileHandle {
public:
    TFaultyHandle(std::unique_ptr<TFileHandle> Inner, std::function<void(const char*)> Step)
        : FInner(std::move(Inner)), FStep(std::move(Step))
    {
    }

    std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) override
    {
        return FInner->ReadAt(Offset, Buffer, Count);
    }
    std::size_t WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count) override
    {
        ++Writes;
        FStep("write");
        if (FailWriteAt && Writes >= FailWriteAt)
            return Writes == FailWriteAt && Count > 1 ? FInner->WriteAt(Offset, Buffer, Count / 2) : 0;
        return FInner->WriteAt(Offset, Buffer, Count);
    }
    std::int64_t Size() override { return FInner->Size(); }
    TFileIdentity Identity() override { return FInner->Identity(); }
    void Flush() override
    {
        FStep("flush");
        if (FailFlush)
            throw EWriteError();
        FInner->Flush();
    }
    void SetSize(std::int64_t Length) override
    {
        FStep("set size");
        FInner->SetSize(Length);
    }
    void Reserve(std::int64_t Length) override
    {
        FStep("reserve");
        if (FailReserve)
            throw EWriteError();
        FInner->Reserve(Length);
        FStep("reserved");
    }
    void Close() override
    {
        FStep("close");
        FInner->Close();
    }

    int FailWriteAt = 0; // half of this write, then nothing: a disk that fills
    bool FailFlush = false;
    bool FailReserve = false;
    int Writes = 0;

private:
    std::unique_ptr<TFileHandle> FInner;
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

// The system's files with one fault, and a step counter that can end the
// process at any step that changes the disk, as a crash or power cut would.
class TFaultyFiles : public TFileSystem {
public:
    explicit TFaultyFiles(TFault Fault, int FailAt = 1) : FFault(Fault), FFailAt(FailAt) {}

    bool FileExists(const std::string& Path) override { return SystemFiles().FileExists(Path); }
    std::string AbsolutePath(const std::string& Path) override { return SystemFiles().AbsolutePath(Path); }
    std::unique_ptr<TFileHandle> OpenForReading(const std::string& Path) override
    {
        return SystemFiles().OpenForReading(Path);
    }
    TScratchFile CreateScratch(const std::string& Path) override
    {
        Step("create scratch");
        if (FFault == TFault::ScratchRefused || FFault == TFault::TemporaryWriteFails || FFault == TFault::ReserveFails)
            return {};
        TScratchFile Scratch = SystemFiles().CreateScratch(Path);
        auto File = Wrap(std::move(Scratch.File));
        ++FScratches;
        if (File && FFault == TFault::ScratchWriteFails)
            File->FailWriteAt = FFailAt;
        if (File && (FFault == TFault::ScratchFlushFails || FScratches == FlushFailsForScratch))
            File->FailFlush = true;
        Scratch.File = std::move(File);
        return Scratch;
    }
    std::unique_ptr<TFileHandle> CreateTemporary() override
    {
        Step("create temporary");
        auto File = Wrap(SystemFiles().CreateTemporary());
        if (FFault == TFault::TemporaryWriteFails)
            File->FailWriteAt = FFailAt;
        return File;
    }
    TExistingTable OpenTable(const std::string& Path, const TFileIdentity& Container) override
    {
        Step("open table");
        if (FFault == TFault::TableRefused)
            throw EFCreateError(SystemFiles().AbsolutePath(Path), "Access is denied");
        TExistingTable Old = SystemFiles().OpenTable(Path, Container);
        if (Old.File) {
            auto File = Wrap(std::move(Old.File));
            File->FailReserve = FFault == TFault::ReserveFails;
            Old.File = std::move(File);
        }
        if (ForceInPlace && Old.File)
            Old.Links = 2;
        return Old;
    }
    std::unique_ptr<TFileHandle> CreateTable(const std::string& Path) override
    {
        Step("create table");
        auto File = Wrap(SystemFiles().CreateTable(Path));
        File->FailReserve = FFault == TFault::ReserveFails;
        return File;
    }
    void Keep(const std::string& TablePath) noexcept override
    {
        Step("keep");
        SystemFiles().Keep(TablePath);
    }
    void Replace(const std::string& ScratchPath, const std::string& TablePath) override
    {
        Step("replace");
        if (FFault == TFault::ReplaceFails || TablePath == RefuseReplaceOf)
            throw EFCreateError(SystemFiles().AbsolutePath(TablePath), "Access is denied");
        SystemFiles().Replace(ScratchPath, TablePath);
    }
    bool FlushTogether(const std::vector<TFileHandle*>&) override
    {
        // What the system would flush at once, each file's own flush does
        // here, so that a fault of one of them is found.
        Step("flush together");
        return false;
    }
    std::vector<std::string> FlushFolders(const std::vector<std::string>& TablePaths) override
    {
        Step("flush folders");
        return SystemFiles().FlushFolders(TablePaths);
    }
    EFCreateError InUse(const std::string& Path) override { return SystemFiles().InUse(Path); }
    void Remove(const std::string& ScratchPath) noexcept override
    {
        Step("remove");
        SystemFiles().Remove(ScratchPath);
    }

    // Called at each step; the crash tests end the process there.
    std::function<void(const char*)> OnStep = [](const char*) {};
    // Takes an existing .tbl for one with several names, to be rewritten in place.
    bool ForceInPlace = false;
    // The flush of this scratch file, counted from 1 in the order they are
    // made, fails.
    int FlushFailsForScratch = 0;
    // The .tbl at this path cannot be replaced.
    std::string RefuseReplaceOf;

private:
    void Step(const char* What) { OnStep(What); }

    std::unique_ptr<TFaultyHandle> Wrap(std::unique_ptr<TFileHandle> Inner)
    {
        if (!Inner)
            return nullptr;
        return std::make_unique<TFaultyHandle>(std::move(Inner), [this](const char* What) { Step(What); });
    }

    TFault FFault;
    int FFailAt;
    int FScratches = 0;
};

struct TFaultCase {
    std::string Name;
    TFault Fault;
    int FailAt;
    std::string Failure; // empty: the run succeeds
};

std::ostream& operator<<(std::ostream& Out, const TFaultCase& Case)
{
    return Out << Case.Name;
}

class TableReplacementFaultTest : public ::testing::TestWithParam<TFaultCase> {};

} // namespace

TEST_P(TableReplacementFaultTest, LeavesTheOldTableOrNoneAndNoFileOfItsOwn)
{
    const TFaultCase& Case = GetParam();
    const TBytes Bytes = LargeContainer(40, 30000);
    for (const bool HadTable : {true, false}) {
        TTempDir Dir;
        WriteFile(Dir / "map.fmb", Bytes);
        if (HadTable)
            WriteFile(Dir / "map.tbl", Text(Older));
        const std::set<std::string> Before = Names(Dir.Path());
        TFaultyFiles Files(Case.Fault, Case.FailAt);
        TRecordingBox Box;

        if (Case.Failure.empty()) {
            EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box, nullptr, Files), TRebuildOutcome::Succeeded);
            EXPECT_EQ(TableContent(Dir / "map.tbl"), ExpectedTable(Bytes));
            EXPECT_EQ(Names(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"}));
            continue;
        }
        EXPECT_THROW_MSG(RebuildTable(Dir / "map.fmb", Box, nullptr, Files), EFailure,
                         Case.Failure == "create"
                             ? "Cannot create file \"" + SystemFiles().AbsolutePath(Dir / "map.tbl") +
                                   "\". Access is denied"
                             : Case.Failure);
        EXPECT_EQ(Box.Shown, 0);
        EXPECT_EQ(Names(Dir.Path()), Before) << (HadTable ? "with a table" : "with none");
        if (HadTable) {
            EXPECT_EQ(ReadFile(Dir / "map.tbl"), Text(Older));
        }
        EXPECT_TRUE(HeldByNobody(Dir / "map.fmb"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TableReplacementFaultTest,
    ::testing::Values(TFaultCase{"NothingFails", TFault::None, 0, ""},
                      TFaultCase{"FirstWriteFallsShort", TFault::ScratchWriteFails, 1, "Stream write error"},
                      TFaultCase{"DiskFillsAtTheThirdWrite", TFault::ScratchWriteFails, 3, "Stream write error"},
                      TFaultCase{"FlushFails", TFault::ScratchFlushFails, 0, "Stream write error"},
                      TFaultCase{"TableRefused", TFault::TableRefused, 0, "create"},
                      TFaultCase{"ReplaceFails", TFault::ReplaceFails, 0, "create"},
                      TFaultCase{"FolderTakesNoNewFile", TFault::ScratchRefused, 0, ""},
                      TFaultCase{"TemporaryFileFills", TFault::TemporaryWriteFails, 2, "Stream write error"},
                      TFaultCase{"NoRoomForTheRewrite", TFault::ReserveFails, 0, "Stream write error"}),
    [](const auto& Info) { return Info.param.Name; });

namespace {

// Cancels once the walk has gone as far as Entries.
class TCancelAt : public TRebuildObserver {
public:
    explicit TCancelAt(std::int64_t Entries) : FEntries(Entries) {}
    bool Progress(const TRebuildProgress& Progress) override
    {
        Reports.push_back(Progress);
        return Progress.EntriesWalked < FEntries;
    }
    std::vector<TRebuildProgress> Reports;

private:
    std::int64_t FEntries;
};

} // namespace

TEST(TableReplacement, ACancelledRunIsToldApartAndCostsNothing)
{
    TTempDir Dir;
    WriteFile(Dir / "map.fmb", LargeContainer(20000, 100));
    WriteFile(Dir / "map.tbl", Text(Older));
    TRecordingBox Box;
    TCancelAt Observer(8000);
    EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box, &Observer), TRebuildOutcome::Cancelled);
    EXPECT_EQ(Box.Shown, 0);
    EXPECT_EQ(ReadFile(Dir / "map.tbl"), Text(Older));
    EXPECT_EQ(Names(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"}));
    ASSERT_FALSE(Observer.Reports.empty());
    EXPECT_EQ(Observer.Reports.back().EntryCount, 20000);
    EXPECT_GE(Observer.Reports.back().EntriesWalked, 8000);
    EXPECT_GT(Observer.Reports.back().PackedBytes, 8000 * (F + 100));
    EXPECT_GE(Observer.Reports.back().BytesWritten, 8);
}

TEST(TableReplacement, ProgressGrowsToTheWholeWalk)
{
    TTempDir Dir;
    const TBytes Bytes = LargeContainer(10000, 300);
    WriteFile(Dir / "map.fmb", Bytes);
    TRecordingBox Box;
    TCancelAt Observer(1 << 30);
    EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box, &Observer), TRebuildOutcome::Succeeded);
    ASSERT_GE(Observer.Reports.size(), 3u);
    for (std::size_t At = 1; At < Observer.Reports.size(); ++At) {
        EXPECT_GE(Observer.Reports[At].EntriesWalked, Observer.Reports[At - 1].EntriesWalked);
        EXPECT_GE(Observer.Reports[At].PackedBytes, Observer.Reports[At - 1].PackedBytes);
        EXPECT_GE(Observer.Reports[At].BytesWritten, Observer.Reports[At - 1].BytesWritten);
    }
    EXPECT_EQ(Observer.Reports.back().EntriesWalked, 10000);
    EXPECT_EQ(Observer.Reports.back().PackedBytes, static_cast<std::int64_t>(ExpectedTable(Bytes).size()));
}

namespace {

// Rebuilds the containers Names in Dir as one group of a batch; returns the
// failure of each, empty for a table in place.
std::vector<std::string> RebuildGroup(const TTempDir& Dir, const std::vector<std::string>& Names, TFileSystem& Files)
{
    TCompressor Compressor;
    TTableGroup Group(Files);
    for (const std::string& Name : Names) {
        TPreparedRebuild Prepared = PrepareRebuild(Dir / Name, nullptr, Files, Compressor);
        EXPECT_EQ(Prepared.Outcome, TRebuildOutcome::Succeeded) << Name;
        Group.Add(std::move(Prepared.Table));
    }
    std::vector<std::string> Failures;
    for (const TCommitted& End : Group.Commit()) {
        Failures.emplace_back();
        try {
            if (End.Failure)
                std::rethrow_exception(End.Failure);
        } catch (const std::exception& Thrown) {
            Failures.back() = Thrown.what();
        }
    }
    return Failures;
}

// Three containers of the group tests, a.fmb, b.fmb and c.fmb, each its own
// table; a and c had one before, b had none.
struct TGroupFolder {
    TTempDir Dir;
    std::vector<TBytes> Bytes;
    const std::vector<std::string> Names = {"a.fmb", "b.fmb", "c.fmb"};

    TGroupFolder()
    {
        for (int Index = 0; Index < 3; ++Index) {
            Bytes.push_back(LargeContainer(2 + Index, 40000));
            WriteFile(Dir / Names[Index], Bytes.back());
        }
        WriteFile(Dir / "a.tbl", Text(Older));
        WriteFile(Dir / "c.tbl", Text(Older));
    }

    std::string Table(int Index) const { return Dir / (Names[Index].substr(0, 1) + ".tbl"); }
    bool IsNew(int Index) const
    {
        return PathExists(Table(Index)) && TableContent(Table(Index)) == ExpectedTable(Bytes[Index]);
    }
    bool IsOld(int Index) const
    {
        return Index == 1 ? !PathExists(Table(Index)) : ReadFile(Table(Index)) == Text(Older);
    }
    std::set<std::string> Expected() const { return {"a.fmb", "b.fmb", "c.fmb", "a.tbl", "b.tbl", "c.tbl"}; }
};

} // namespace

TEST(TableGroup, ATableWhoseFlushFailsStaysOutAndTheOthersGoIn)
{
    TGroupFolder Folder;
    TFaultyFiles Files(TFault::None);
    Files.FlushFailsForScratch = 1;
    EXPECT_EQ(RebuildGroup(Folder.Dir, Folder.Names, Files), (std::vector<std::string>{"Stream write error", "", ""}));
    EXPECT_TRUE(Folder.IsOld(0));
    EXPECT_TRUE(Folder.IsNew(1));
    EXPECT_TRUE(Folder.IsNew(2));
    EXPECT_EQ(Names(Folder.Dir.Path()), (std::set<std::string>{"a.fmb", "b.fmb", "c.fmb", "b.tbl", "a.tbl", "c.tbl"}));
    for (const std::string& Name : Folder.Names)
        EXPECT_TRUE(HeldByNobody(Folder.Dir / Name)) << Name;

    // The system's own files flush the group at once: all three go in.
    EXPECT_EQ(RebuildGroup(Folder.Dir, Folder.Names, SystemFiles()), (std::vector<std::string>{"", "", ""}));
    for (int Index = 0; Index < 3; ++Index)
        EXPECT_TRUE(Folder.IsNew(Index)) << Index;
    EXPECT_EQ(Names(Folder.Dir.Path()), Folder.Expected());
}

TEST(TableGroup, ATableThatCannotTakeItsPlaceFailsAloneAndOnesOfSeveralNamesAreRewritten)
{
    TGroupFolder Folder;
    // a and c count as tables of several names, rewritten in place; b,
    // which had none, is renamed into place.
    TFaultyFiles InPlace(TFault::None);
    InPlace.ForceInPlace = true;
    EXPECT_EQ(RebuildGroup(Folder.Dir, Folder.Names, InPlace), std::vector<std::string>(3));
    for (int Index = 0; Index < 3; ++Index)
        EXPECT_TRUE(Folder.IsNew(Index)) << Index;
    EXPECT_EQ(Names(Folder.Dir.Path()), Folder.Expected());

    WriteFile(Folder.Table(1), Text(Older));
    TFaultyFiles Refusing(TFault::None);
    Refusing.RefuseReplaceOf = Folder.Table(1);
    EXPECT_EQ(
        RebuildGroup(Folder.Dir, Folder.Names, Refusing),
        (std::vector<std::string>{
            "", "Cannot create file \"" + SystemFiles().AbsolutePath(Folder.Table(1)) + "\". Access is denied", ""}));
    EXPECT_EQ(ReadFile(Folder.Table(1)), Text(Older));
    EXPECT_TRUE(Folder.IsNew(0));
    EXPECT_TRUE(Folder.IsNew(2));
    EXPECT_EQ(Names(Folder.Dir.Path()), Folder.Expected());
}

TEST(TableReplacement, ASymbolicLinkIsReplacedAndAHardLinkRewrittenForEveryName)
{
    TTempDir Dir;
    const TBytes Bytes = Container("FMB ", Entry(F, Text("new"), 1), 1);
    WriteFile(Dir / "soft.fmb", Bytes);
    WriteFile(Dir / "hard.fmb", Bytes);
    WriteFile(Dir / "elsewhere.dat", Text(Older));
    WriteFile(Dir / "hard.tbl", Text(Older));
    std::error_code Unsupported;
    fs::create_symlink(fs::u8path(Dir / "elsewhere.dat"), fs::u8path(Dir / "soft.tbl"), Unsupported);
    fs::create_hard_link(fs::u8path(Dir / "hard.tbl"), fs::u8path(Dir / "other-name.tbl"));
    TRecordingBox Box;

    if (!Unsupported) {
        EXPECT_EQ(RebuildTable(Dir / "soft.fmb", Box), TRebuildOutcome::Succeeded);
        EXPECT_FALSE(fs::is_symlink(fs::u8path(Dir / "soft.tbl")));
        EXPECT_EQ(TableContent(Dir / "soft.tbl"), ExpectedTable(Bytes));
        EXPECT_EQ(ReadFile(Dir / "elsewhere.dat"), Text(Older)) << "written through the link";
    }
    EXPECT_EQ(RebuildTable(Dir / "hard.fmb", Box), TRebuildOutcome::Succeeded);
    EXPECT_EQ(TableContent(Dir / "hard.tbl"), ExpectedTable(Bytes));
    EXPECT_EQ(TableContent(Dir / "other-name.tbl"), ExpectedTable(Bytes));
    EXPECT_FALSE(PathExists(Dir / "hard.tbl.zandorvik-new"));
}

TEST(TableReplacement, ALeftoverOfADeadRunIsRemovedByTheNext)
{
    TTempDir Dir;
    const TBytes Bytes = Container("FMB ", Entry(F, Text("new"), 1), 1);
    WriteFile(Dir / "map.fmb", Bytes);
    WriteFile(Dir / "map.tbl.zandorvik-new", TBytes(5000, 0));
    TRecordingBox Box;
    EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box), TRebuildOutcome::Succeeded);
    EXPECT_EQ(TableContent(Dir / "map.tbl"), ExpectedTable(Bytes));
    EXPECT_EQ(Names(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"}));
}

namespace {

// Something standing at the scratch name before a run, and what must stay
// open while the run goes; one that owns nothing says that the system cannot
// plant it.
using THold = std::shared_ptr<void>;

// A file held as a live run holds its scratch file.
THold HeldAsALiveRun(const std::string& Path)
{
#ifdef _WIN32
    const HANDLE File = CreateFileW(Utf8ToUtf16(Path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(File, INVALID_HANDLE_VALUE);
    return THold(File, [](void* Handle) { CloseHandle(Handle); });
#else
    const int Fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(::flock(Fd, LOCK_EX), 0);
    return THold(new int(Fd), [](void* Owned) {
        ::close(*static_cast<int*>(Owned));
        delete static_cast<int*>(Owned);
    });
#endif
}

struct TLeftoverCase {
    std::string Name;
    std::function<THold(const TTempDir&)> Plant;
    bool ContainerFails;
    std::string Failure; // empty: the run succeeds; "in use": as for a table a live run writes
    std::set<std::string> Left;
};

std::ostream& operator<<(std::ostream& Out, const TLeftoverCase& Case)
{
    return Out << Case.Name;
}

const std::string ScratchName = "map.tbl.zandorvik-new";
const std::string Precious = "precious, never to be written";

THold HardLink(const TTempDir& Dir, const std::string& Target)
{
    fs::create_hard_link(fs::u8path(Dir / Target), fs::u8path(Dir / ScratchName));
    return nullptr;
}

std::vector<TLeftoverCase> LeftoverCases()
{
    const std::set<std::string> Clean{"map.fmb", "map.tbl"};
    const std::set<std::string> WithPrecious{"map.fmb", "map.tbl", "precious.txt"};
    const std::set<std::string> WithLeftover{"map.fmb", "map.tbl", ScratchName};
    std::vector<TLeftoverCase> Cases{
        {"HardLinkToAnotherFile", [](const TTempDir& Dir) { return HardLink(Dir, "precious.txt"); }, false, "",
         WithPrecious},
        {"HardLinkToTheOldTable", [](const TTempDir& Dir) { return HardLink(Dir, "map.tbl"); }, false, "", Clean},
        {"HardLinkToTheOldTableAndAContainerThatFails", [](const TTempDir& Dir) { return HardLink(Dir, "map.tbl"); },
         true, "Stream read error", Clean},
        {"SymbolicLink",
         [](const TTempDir& Dir) {
             std::error_code Unsupported;
             fs::create_symlink(fs::u8path(Dir / "precious.txt"), fs::u8path(Dir / ScratchName), Unsupported);
             return Unsupported ? THold(nullptr, [](void*) {}) : nullptr;
         },
         false, "", WithPrecious},
        {"Folder",
         [](const TTempDir& Dir) {
             MakeDirectory(Dir / ScratchName);
             return nullptr;
         },
         false, "", WithLeftover},
        {"ALiveRunsFile",
         [](const TTempDir& Dir) {
             WriteFile(Dir / ScratchName, Text("a live run's"));
             return HeldAsALiveRun(Dir / ScratchName);
         },
         false, "in use", WithLeftover},
#ifdef _WIN32
        {"HeldByAnotherProgram",
         [](const TTempDir& Dir) {
             WriteFile(Dir / ScratchName, Text("another program's"));
             const HANDLE File = CreateFileW(Utf8ToUtf16(Dir / ScratchName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             EXPECT_NE(File, INVALID_HANDLE_VALUE);
             return THold(File, [](void* Handle) { CloseHandle(Handle); });
         },
         false, "", WithLeftover},
#else
        {"AnotherUsersFile",
         [](const TTempDir& Dir) {
             WriteFile(Dir / ScratchName, Text("another user's"));
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown((Dir / ScratchName).c_str(), 65534, 65534), 0);
             }
             return nullptr;
         },
         false, "", Clean},
#endif
    };
    return Cases;
}

class TableReplacementLeftoverTest : public ::testing::TestWithParam<TLeftoverCase> {};

} // namespace

TEST_P(TableReplacementLeftoverTest, NothingAtTheScratchNameIsWrittenInto)
{
    const TLeftoverCase& Case = GetParam();
    const TBytes Good = LargeContainer(3, 5000);
    const TBytes Bytes = Case.ContainerFails ? Container("FMB ", Entry(F, Text("one"), 1), 2) : Good;
    TTempDir Dir;
    WriteFile(Dir / "map.fmb", Bytes);
    WriteFile(Dir / "map.tbl", Text(Older));
    WriteFile(Dir / "precious.txt", Text(Precious));
    const THold Hold = Case.Plant(Dir);
    if (Hold.use_count() > 0 && !Hold)
        GTEST_SKIP() << "no symbolic links here";
    if (Case.Left.count("precious.txt") == 0)
        fs::remove(fs::u8path(Dir / "precious.txt"));
    TRecordingBox Box;

    if (Case.Failure.empty()) {
        EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box), TRebuildOutcome::Succeeded);
        EXPECT_EQ(TableContent(Dir / "map.tbl"), ExpectedTable(Bytes));
#ifndef _WIN32
        struct stat Table;
        ASSERT_EQ(::stat((Dir / "map.tbl").c_str(), &Table), 0);
        EXPECT_EQ(Table.st_uid, ::geteuid()) << "the new table is not this run's own file";
#endif
    } else {
        const std::string Expected =
            Case.Failure == "in use" ? SystemFiles().InUse(Dir / "map.tbl").what() : Case.Failure;
        EXPECT_THROW_MSG(RebuildTable(Dir / "map.fmb", Box), EFailure, Expected);
        EXPECT_EQ(ReadFile(Dir / "map.tbl"), Text(Older));
    }
    if (Case.Left.count("precious.txt")) {
        EXPECT_EQ(ReadFile(Dir / "precious.txt"), Text(Precious));
    }
    EXPECT_EQ(Names(Dir.Path()), Case.Left);
}

INSTANTIATE_TEST_SUITE_P(Leftovers, TableReplacementLeftoverTest, ::testing::ValuesIn(LeftoverCases()),
                         [](const auto& Info) { return Info.param.Name; });

#ifndef _WIN32

namespace {

// Runs Child in a process of its own and returns how it ended.
int InChild(const std::function<int()>& Child)
{
    const pid_t Pid = ::fork();
    if (Pid == 0)
        ::_exit(Child());
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    return Status;
}

// What a rebuild in a child process reports by its exit status.
int RebuildInChild(const std::string& Path, TFileSystem& Files = SystemFiles())
{
    try {
        TRecordingBox Box;
        return RebuildTable(Path, Box, nullptr, Files) == TRebuildOutcome::Succeeded ? 0 : 1;
    } catch (...) {
        return 2;
    }
}

// After whatever ended a run: the .tbl is the old one or the complete new
// one, and nothing is left but, at most, the named leftover.
void ExpectOldOrNew(const TTempDir& Dir, const TBytes& Bytes, const std::string& When)
{
    const TBytes Table = ReadFile(Dir / "map.tbl");
    if (Table != Text(Older)) {
        EXPECT_EQ(TableContent(Dir / "map.tbl"), ExpectedTable(Bytes)) << When;
    }
    std::set<std::string> Left = Names(Dir.Path());
    Left.erase("map.tbl.zandorvik-new");
    EXPECT_EQ(Left, (std::set<std::string>{"map.fmb", "map.tbl"})) << When;
}

void ExpectTheNextRunCleansUp(const TTempDir& Dir, const TBytes& Bytes)
{
    TRecordingBox Box;
    EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box), TRebuildOutcome::Succeeded);
    EXPECT_EQ(TableContent(Dir / "map.tbl"), ExpectedTable(Bytes));
    EXPECT_EQ(Names(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"}));
}

} // namespace

TEST(TableReplacement, ACrashBetweenAnyTwoStepsCostsNoTable)
{
    const TBytes Bytes = LargeContainer(8, 200000);
    for (const bool InPlace : {false, true}) {
        for (int CrashAt = 1;; ++CrashAt) {
            TTempDir Dir;
            WriteFile(Dir / "map.fmb", Bytes);
            WriteFile(Dir / "map.tbl", Text(Older));
            const int Status = InChild([&] {
                TFaultyFiles Files(TFault::None);
                Files.ForceInPlace = InPlace;
                int Steps = 0;
                Files.OnStep = [&](const char*) {
                    if (++Steps == CrashAt)
                        ::_exit(99);
                };
                return RebuildInChild(Dir / "map.fmb", Files);
            });
            const std::string When =
                (InPlace ? "in place, crash at step " : "crash at step ") + std::to_string(CrashAt);
            ASSERT_TRUE(WIFEXITED(Status)) << When;
            if (!InPlace)
                ExpectOldOrNew(Dir, Bytes, When);
            ExpectTheNextRunCleansUp(Dir, Bytes);
            if (WEXITSTATUS(Status) != 99) {
                EXPECT_EQ(WEXITSTATUS(Status), 0) << When;
                break;
            }
        }
    }
}

TEST(TableReplacement, AnInterruptAtAnyStepOfARewriteInPlaceLeavesTheOldTableOrTheWholeNewOne)
{
    const TBytes Bytes = LargeContainer(8, 20000);
    for (const bool HadTable : {true, false}) {
        for (int InterruptAt = 1;; ++InterruptAt) {
            TTempDir Dir;
            WriteFile(Dir / "map.fmb", Bytes);
            if (HadTable)
                WriteFile(Dir / "map.tbl", Text(Older));
            // A table of several names, or a folder that takes no new file:
            // either way the .tbl is rewritten in place.
            const int Status = InChild([&] {
                TFaultyFiles Files(HadTable ? TFault::None : TFault::ScratchRefused);
                Files.ForceInPlace = true;
                int Steps = 0;
                Files.OnStep = [&](const char*) {
                    if (++Steps == InterruptAt)
                        std::raise(SIGINT);
                };
                return RebuildInChild(Dir / "map.fmb", Files);
            });
            const std::string When =
                (HadTable ? "interrupt at step " : "no table, interrupt at step ") + std::to_string(InterruptAt);
            std::set<std::string> Expected{"map.fmb"};
            if (PathExists(Dir / "map.tbl")) {
                Expected.insert("map.tbl");
                if (!HadTable || ReadFile(Dir / "map.tbl") != Text(Older)) {
                    EXPECT_EQ(TableContent(Dir / "map.tbl"), ExpectedTable(Bytes)) << When;
                }
            } else {
                EXPECT_FALSE(HadTable) << When;
            }
            EXPECT_EQ(Names(Dir.Path()), Expected) << When;
            if (WIFEXITED(Status)) {
                EXPECT_EQ(WEXITSTATUS(Status), 0) << When;
                EXPECT_GT(InterruptAt, 8) << "the rewrite took fewer steps than it has";
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGINT) << When;
        }
    }
}

TEST(TableReplacement, KilledOrInterruptedAtAnyMomentTheTableIsOldOrNew)
{
    const TBytes Bytes = LargeContainer(100, 200000);
    for (const int Signal : {SIGKILL, SIGINT, SIGTERM}) {
        for (const int Milliseconds : {0, 10, 40, 120, 300}) {
            TTempDir Dir;
            WriteFile(Dir / "map.fmb", Bytes);
            WriteFile(Dir / "map.tbl", Text(Older));
            const pid_t Pid = ::fork();
            if (Pid == 0)
                ::_exit(RebuildInChild(Dir / "map.fmb"));
            ::usleep(static_cast<useconds_t>(Milliseconds) * 1000);
            ::kill(Pid, Signal);
            int Status = 0;
            ::waitpid(Pid, &Status, 0);
            const std::string When = std::string(strsignal(Signal)) + " after " + std::to_string(Milliseconds) + " ms";
            ExpectOldOrNew(Dir, Bytes, When);
            // An interrupt removes the run's own file; only a kill leaves it.
            if (Signal != SIGKILL) {
                EXPECT_FALSE(PathExists(Dir / "map.tbl.zandorvik-new")) << When;
            }
            // A run that an interrupt ended had not put its table in place,
            // unless the interrupt came during the rename, which it waits
            // for, or after it: then the table is the whole new one.
            if (WIFSIGNALED(Status) && Signal != SIGKILL && ReadFile(Dir / "map.tbl") != Text(Older)) {
                EXPECT_EQ(TableContent(Dir / "map.tbl"), ExpectedTable(Bytes)) << When;
            }
            ExpectTheNextRunCleansUp(Dir, Bytes);
        }
    }
}

namespace {

// Holds every run at the end of its walk, its scratch file made, and says so
// on a pipe once all of them are there.
class TStallAtTheEnd : public TRebuildObserver {
public:
    TStallAtTheEnd(std::atomic<int>& Arrived, int Runs, int Ready) : FArrived(Arrived), FRuns(Runs), FReady(Ready) {}
    bool Progress(const TRebuildProgress& Progress) override
    {
        if (Progress.EntriesWalked < Progress.EntryCount)
            return true;
        if (++FArrived == FRuns && ::write(FReady, "r", 1) != 1)
            ::_exit(3);
        for (;;)
            ::pause();
    }

private:
    std::atomic<int>& FArrived;
    int FRuns;
    int FReady;
};

} // namespace

TEST(TableReplacement, AnInterruptRemovesTheScratchFilesOfAnyNumberOfRuns)
{
    constexpr int Runs = 80; // more than a fixed table of slots would hold
    TTempDir Dir;
    const TBytes Bytes = LargeContainer(4, 20000);
    for (int Run = 0; Run < Runs; ++Run)
        WriteFile(Dir / ("m" + std::to_string(Run) + ".fmb"), Bytes);
    int Ready[2];
    ASSERT_EQ(::pipe(Ready), 0);
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        std::atomic<int> Arrived{0};
        TStallAtTheEnd Stall(Arrived, Runs, Ready[1]);
        std::vector<std::thread> Threads;
        for (int Run = 0; Run < Runs; ++Run)
            Threads.emplace_back([&, Run] {
                TRecordingBox Box;
                try {
                    RebuildTable(Dir / ("m" + std::to_string(Run) + ".fmb"), Box, &Stall);
                } catch (...) {
                    ::_exit(4);
                }
            });
        for (std::thread& Thread : Threads)
            Thread.join();
        ::_exit(5);
    }
    char Said = 0;
    ASSERT_EQ(::read(Ready[0], &Said, 1), 1);
    const std::set<std::string> During = Names(Dir.Path());
    EXPECT_EQ(std::count_if(During.begin(), During.end(),
                            [](const std::string& Name) { return Name.find(".zandorvik-new") != std::string::npos; }),
              Runs)
        << "not every run had its scratch file";
    ::kill(Pid, SIGINT);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    ::close(Ready[0]);
    ::close(Ready[1]);
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), SIGINT);
    std::set<std::string> Containers;
    for (int Run = 0; Run < Runs; ++Run)
        Containers.insert("m" + std::to_string(Run) + ".fmb");
    EXPECT_EQ(Names(Dir.Path()), Containers);
}

TEST(TableReplacement, OfTwoRunsRacingOnOneTableASuccessIsTrue)
{
    const TBytes Bytes = LargeContainer(20, 50000);
    for (int Round = 0; Round < 8; ++Round) {
        TTempDir Dir;
        WriteFile(Dir / "map.fmb", Bytes);
        if (Round % 2)
            WriteFile(Dir / "map.tbl", Text(Older));
        pid_t Runs[2];
        for (pid_t& Run : Runs) {
            Run = ::fork();
            if (Run == 0)
                ::_exit(RebuildInChild(Dir / "map.fmb"));
        }
        bool AnySucceeded = false;
        for (const pid_t Run : Runs) {
            int Status = 0;
            ::waitpid(Run, &Status, 0);
            ASSERT_TRUE(WIFEXITED(Status));
            AnySucceeded = AnySucceeded || WEXITSTATUS(Status) == 0;
        }
        ASSERT_TRUE(AnySucceeded) << "round " << Round;
        EXPECT_EQ(TableContent(Dir / "map.tbl"), ExpectedTable(Bytes)) << "round " << Round;
        EXPECT_EQ(Names(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"})) << "round " << Round;
    }
}

namespace {

// A container opened with no lock, as where locks are emulated or absent.
class TUnlockedFile : public TFileHandle {
public:
    explicit TUnlockedFile(const std::string& Path) : FFd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~TUnlockedFile() override { ::close(FFd); }
    std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) override
    {
        const ssize_t Got = ::pread(FFd, Buffer, Count, Offset);
        return Got > 0 ? static_cast<std::size_t>(Got) : 0;
    }
    std::size_t WriteAt(std::int64_t, const void*, std::size_t) override { return 0; }
    std::int64_t Size() override
    {
        struct stat Info;
        return ::fstat(FFd, &Info) == 0 ? Info.st_size : 0;
    }
    TFileIdentity Identity() override
    {
        struct stat Info;
        ::fstat(FFd, &Info);
        return {static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
    }
    void Flush() override {}
    void SetSize(std::int64_t) override {}
    void Reserve(std::int64_t) override {}
    void Close() override {}

private:
    int FFd;
};

class TUnlockedContainers : public TFaultyFiles {
public:
    TUnlockedContainers() : TFaultyFiles(TFault::None) {}
    std::unique_ptr<TFileHandle> OpenForReading(const std::string& Path) override
    {
        return std::make_unique<TUnlockedFile>(Path);
    }
};

} // namespace

TEST(TableReplacement, AContainerThatIsItsOwnTableIsRefusedWithoutTheLockToo)
{
    TTempDir Dir;
    const TBytes Bytes = Container("IMD ", Entry(56, Text("keep me"), 3), 1);
    WriteFile(Dir / "x.tbl", Bytes);
    WriteFile(Dir / "hard.imd", Bytes);
    fs::create_hard_link(fs::u8path(Dir / "hard.imd"), fs::u8path(Dir / "hard.tbl"));
    WriteFile(Dir / "soft.imd", Bytes);
    fs::create_symlink("soft.imd", fs::u8path(Dir / "soft.tbl"));
    TUnlockedContainers Files;
    for (const std::string Name : {"x.tbl", "hard.imd", "soft.imd"}) {
        TRecordingBox Box;
        const std::string Table = TableFileName(Dir / Name);
        EXPECT_THROW_MSG(RebuildTable(Dir / Name, Box, nullptr, Files), EFCreateError,
                         "Cannot create file \"" + Table +
                             "\". The file is in use by another opener and cannot be shared");
        EXPECT_EQ(ReadFile(Dir / Name), Bytes) << Name;
    }
}

TEST(TableReplacement, AFullDiskFailsBeforeTheOldTableIsTouched)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TTempDir Dir;
    const std::string Mount = Dir / "small";
    MakeDirectory(Mount);
    if (::mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const TBytes Bytes = LargeContainer(1, 700000);
    for (const bool HardLinked : {false, true}) {
        WriteFile(Mount + "/map.fmb", Bytes);
        WriteFile(Mount + "/map.tbl", Text(Older));
        if (HardLinked)
            fs::create_hard_link(fs::u8path(Mount + "/map.tbl"), fs::u8path(Mount + "/other.tbl"));
        TRecordingBox Box;
        EXPECT_THROW_MSG(RebuildTable(Mount + "/map.fmb", Box), EWriteError, "Stream write error");
        EXPECT_EQ(ReadFile(Mount + "/map.tbl"), Text(Older)) << (HardLinked ? "hard-linked" : "alone");
        std::set<std::string> Expected{"map.fmb", "map.tbl"};
        if (HardLinked)
            Expected.insert("other.tbl");
        EXPECT_EQ(Names(Mount), Expected);
        fs::remove(fs::u8path(Mount + "/other.tbl"));
    }
    ::umount(Mount.c_str());
}

TEST(TableReplacement, AReadOnlyFolderWithAWritableTableIsRewrittenInPlace)
{
    TTempDir Dir;
    const std::string Folder = Dir / "game";
    MakeDirectory(Folder);
    const TBytes Bytes = LargeContainer(3, 5000);
    WriteFile(Folder + "/map.fmb", Bytes);
    WriteFile(Folder + "/map.tbl", Text(Older));
    ::chmod((Folder + "/map.tbl").c_str(), 0666);
    ::chmod(Folder.c_str(), 0555);
    ::chmod(Dir.Path().c_str(), 0755);
    // Root writes anywhere: the run drops to an unprivileged user for it.
    const int Status = InChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 3;
        return RebuildInChild(Folder + "/map.fmb");
    });
    ::chmod(Folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(TableContent(Folder + "/map.tbl"), ExpectedTable(Bytes));
    EXPECT_EQ(Names(Folder), (std::set<std::string>{"map.fmb", "map.tbl"}));
}

TEST(TableGroup, ACrashBetweenAnyTwoStepsOfAGroupCostsNoTable)
{
    for (int CrashAt = 1;; ++CrashAt) {
        TGroupFolder Folder;
        const int Status = InChild([&] {
            TFaultyFiles Files(TFault::None);
            int Steps = 0;
            Files.OnStep = [&](const char*) {
                if (++Steps == CrashAt)
                    ::_exit(99);
            };
            const std::vector<std::string> Failures = RebuildGroup(Folder.Dir, Folder.Names, Files);
            return Failures == std::vector<std::string>(3) ? 0 : 1;
        });
        const std::string When = "crash at step " + std::to_string(CrashAt);
        ASSERT_TRUE(WIFEXITED(Status)) << When;
        std::set<std::string> Left = Names(Folder.Dir.Path());
        for (int Index = 0; Index < 3; ++Index) {
            EXPECT_TRUE(Folder.IsOld(Index) || Folder.IsNew(Index)) << When << ", table " << Index;
            Left.erase(Folder.Table(Index).substr(Folder.Dir.Path().size() + 1) + ".zandorvik-new");
        }
        Left.insert("b.tbl");
        EXPECT_EQ(Left, Folder.Expected()) << When;

        // The next group cleans up after it.
        EXPECT_EQ(RebuildGroup(Folder.Dir, Folder.Names, SystemFiles()), std::vector<std::string>(3)) << When;
        for (int Index = 0; Index < 3; ++Index)
            EXPECT_TRUE(Folder.IsNew(Index)) << When << ", table " << Index;
        EXPECT_EQ(Names(Folder.Dir.Path()), Folder.Expected()) << When;
        if (WEXITSTATUS(Status) != 99) {
            EXPECT_EQ(WEXITSTATUS(Status), 0) << When;
            EXPECT_GT(CrashAt, 20) << "the group took fewer steps than three tables need";
            break;
        }
    }
}

#endif

namespace {

// A file that counts its closing and blocks on it until let go, as a close
// that waits on the disk does.
class TSlowToClose : public TFileHandle {
public:
    TSlowToClose(std::atomic<int>& Closed, std::atomic<bool>& Go) : FClosed(Closed), FGo(Go) {}
    ~TSlowToClose() override
    {
        while (!FGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++FClosed;
    }
    std::size_t ReadAt(std::int64_t, void*, std::size_t) override { return 0; }
    std::size_t WriteAt(std::int64_t, const void*, std::size_t) override { return 0; }
    std::int64_t Size() override { return 0; }
    TFileIdentity Identity() override { return {}; }
    void Flush() override {}
    void SetSize(std::int64_t) override {}
    void Reserve(std::int64_t) override {}
    void Close() override {}

private:
    std::atomic<int>& FClosed;
    std::atomic<bool>& FGo;
};

} // namespace

TEST(LateClose, EveryFileHandedOverIsClosedByTheEndWhateverTheSizeOfEachHandful)
{
    std::atomic<int> Closed{0};
    std::atomic<bool> Go{false};
    int Handed = 0;
    {
        TLateClose Closer;
        // The first handfuls are taken while their closes still wait; a
        // later one waits for room, which the closes make once let go.
        std::thread LetGo([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Go = true;
        });
        for (const int Count : {1, 3, 40, 0, 200, 2}) {
            std::vector<std::unique_ptr<TFileHandle>> Files;
            for (int Index = 0; Index < Count; ++Index)
                Files.push_back(std::make_unique<TSlowToClose>(Closed, Go));
            Handed += Count;
            Closer.Add(Files);
            EXPECT_TRUE(Files.empty());
        }
        LetGo.join();
    }
    EXPECT_EQ(Closed, Handed);
}
