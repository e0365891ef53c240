// A batch puts its new tables in place a group at a time: a table whose step
// fails drops out with its old .tbl as it was while the others go in, a
// crash at any step costs no table, and the old tables it renamed over are
// all closed by the end.
#include "FileAccess.h"
#include "Processors.h"
#include "RebuildCommand.h"
#include "TableGroup.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

const std::string Older = "an older table the game still loads";

// Rebuilds the containers Names in Dir as one group of a batch; returns the
// failure of each, empty for a table in place.
std::vector<std::string> RebuildGroup(const TTempDir& Dir, const std::vector<std::string>& Names, TFileSystem& Files)
{
    TCompressor Compressor(UsableProcessors());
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
        return PathExists(Table(Index)) && ReadTableFile(Table(Index)) == ExpectedTable(Bytes[Index]);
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
    EXPECT_EQ(NamesIn(Folder.Dir.Path()),
              (std::set<std::string>{"a.fmb", "b.fmb", "c.fmb", "b.tbl", "a.tbl", "c.tbl"}));
    for (const std::string& Name : Folder.Names)
        EXPECT_TRUE(HeldByNobody(Folder.Dir / Name)) << Name;

    // The system's own files flush the group at once: all three go in.
    EXPECT_EQ(RebuildGroup(Folder.Dir, Folder.Names, SystemFiles()), (std::vector<std::string>{"", "", ""}));
    for (int Index = 0; Index < 3; ++Index)
        EXPECT_TRUE(Folder.IsNew(Index)) << Index;
    EXPECT_EQ(NamesIn(Folder.Dir.Path()), Folder.Expected());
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
    EXPECT_EQ(NamesIn(Folder.Dir.Path()), Folder.Expected());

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
    EXPECT_EQ(NamesIn(Folder.Dir.Path()), Folder.Expected());
}

#ifndef _WIN32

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
        std::set<std::string> Left = NamesIn(Folder.Dir.Path());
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
        EXPECT_EQ(NamesIn(Folder.Dir.Path()), Folder.Expected()) << When;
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
