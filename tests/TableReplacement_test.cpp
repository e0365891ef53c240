// A rebuild never costs the user a table: whatever fails, stops or dies on the
// way, the .tbl is the old one byte for byte or the complete new one, and no
// file of the run is left behind but a named leftover the next run removes.
#include "Expectations.h"
#include "Failures.h"
#include "FileAccess.h"
#include "Processors.h"
#include "RebuildCommand.h"
#include "TableCheck.h"
#include "TableFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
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

const std::string Older = "an older table the game still loads";

// One row of the fault table: the fault TFaultyFiles is built with, the ordinal FailAt passed
// along with it, and the failure the run must end in.
struct TFaultCase {
    std::string Name;
    TFault Fault;
    int FailAt;
    // The word "create" is not matched as written: the test swaps it for the "Cannot create file"
    // message that carries the table's absolute path.
    std::string Failure; // empty: the run succeeds
};

// Lets gtest print a case by its name in failure messages rather than as raw bytes.
std::ostream& operator<<(std::ostream& Out, const TFaultCase& Case)
{
    return Out << Case.Name;
}

// Empty fixture; it only carries the parameter type, so each TFaultCase becomes its own test.
class TableReplacementFaultTest : public ::testing::TestWithParam<TFaultCase> {};

} // namespace

// Each case runs twice, once over an old table and once with none. A failing run must throw, show
// nothing through the box, leave the folder listing exactly as before, keep the old table byte for
// byte, and leave the container held by no one.
TEST_P(TableReplacementFaultTest, LeavesTheOldTableOrNoneAndNoFileOfItsOwn)
{
    const TFaultCase& Case = GetParam();
    // One set of container bytes serves both passes, so ExpectedTable(Bytes) is the one reference
    // for the new table.
    const TBytes Bytes = LargeContainer(40, 30000);
    for (const bool HadTable : {true, false}) {
        TTempDir Dir;
        WriteFile(Dir / "map.fmb", Bytes);
        if (HadTable)
            WriteFile(Dir / "map.tbl", Text(Older));
        // Taken after the old table is written, so a failed run must leave {map.fmb, map.tbl} with
        // a table and {map.fmb} without one. No scratch file may be left over.
        const std::set<std::string> Before = NamesIn(Dir.Path());
        TFaultyFiles Files(Case.Fault, Case.FailAt);
        TRecordingBox Box;

        // A case with no failure must also leave no scratch file: the listing is just the
        // container and its table.
        if (Case.Failure.empty()) {
            EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box, UsableProcessors(), nullptr, Files),
                      TRebuildOutcome::Succeeded);
            EXPECT_EQ(ReadTableFile(Dir / "map.tbl"), ExpectedTable(Bytes));
            EXPECT_EQ(NamesIn(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"}));
            // Skips the failure checks and goes on to the pass without a table.
            continue;
        }
        // The expected path goes through SystemFiles().AbsolutePath, so it has the same absolute
        // form as the run's own message, whatever form Dir takes.
        EXPECT_THROW_MSG(RebuildTable(Dir / "map.fmb", Box, UsableProcessors(), nullptr, Files), EFailure,
                         Case.Failure == "create"
                             ? "Cannot create file \"" + SystemFiles().AbsolutePath(Dir / "map.tbl") +
                                   "\". Access is denied"
                             : Case.Failure);
        // Shown stays 0. The failure reaches the caller only as the thrown EFailure, and nothing
        // is put up through the box.
        EXPECT_EQ(Box.Shown, 0);
        EXPECT_EQ(NamesIn(Dir.Path()), Before) << (HadTable ? "with a table" : "with none");
        if (HadTable) {
            EXPECT_EQ(ReadFile(Dir / "map.tbl"), Text(Older));
        }
        // The container's handle must be closed on the failing path too, not just on success.
        EXPECT_TRUE(HeldByNobody(Dir / "map.fmb"));
    }
}

// The lambda turns each case's Name into its gtest name. FolderTakesNoNewFile expects success,
// since a folder that refuses the scratch file still lets the run finish. TableRefused and
// ReplaceFails both expect the "create" message.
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

// What the .tbl holds after the failure.
enum class TAfterRewrite { Untouched, Restored, Torn };

// One in-place rewrite fault. Arm is handed the old .tbl's handle and sets its faults. After
// chooses the expected message and the state the .tbl must be in.
struct TRewriteFaultCase {
    std::string Name;
    std::function<void(TFaultyHandle&)> Arm; // the faults of the old .tbl
    TAfterRewrite After;
};

std::ostream& operator<<(std::ostream& Out, const TRewriteFaultCase& Case)
{
    return Out << Case.Name;
}

// Empty fixture carrying TRewriteFaultCase as its parameter.
class TableRewriteFaultTest : public ::testing::TestWithParam<TRewriteFaultCase> {};

// An old table longer than the new one, of several of the rewrite's chunks.
TBytes LongOldTable()
{
    // The byte at each position is the low byte of At * 7 + At / 251. For example, At = 1 gives 7,
    // and At = 251 gives 1758, kept as 222. A restore that puts a chunk back at the wrong offset,
    // or leaves zeros, therefore shows as a mismatch.
    TBytes Old(700000);
    for (std::size_t At = 0; At < Old.size(); ++At)
        Old[At] = static_cast<unsigned char>(At * 7 + At / 251);
    return Old;
}

} // namespace

// A rewrite in place (the .tbl has a second name, or the folder takes no new
// file) that a failing write or flush stops: the old table is put back byte
// for byte from its copy, or, where it cannot be, the table is torn with a
// header of zeros, which no reader takes for whole; the next rebuild writes
// it whole. Nothing of the run is left behind either way.
TEST_P(TableRewriteFaultTest, PutsTheOldTableBackOrSaysItIsTorn)
{
    // Every case runs four times: the copy beside the table or in the temporary folder, each with
    // a short old table and with the 700000-byte one.
    const TRewriteFaultCase& Case = GetParam();
    const TBytes Bytes = LargeContainer(40, 30000);
    for (const bool Beside : {true, false}) {
        for (const TBytes& Old : {Text(Older), LongOldTable()}) {
            TTempDir Dir;
            WriteFile(Dir / "map.fmb", Bytes);
            WriteFile(Dir / "map.tbl", Old);
            const std::string When = std::string(Beside ? "copy beside" : "copy in the temporary folder") +
                                     ", old table of " + std::to_string(Old.size()) + " bytes";
            // ScratchRefused stops a new file next to the table, so the copy goes to the temporary
            // folder. ForceInPlace sends every run down the rewrite path, and ArmTable hands
            // Case.Arm the old .tbl's handle.
            TFaultyFiles Files(Beside ? TFault::None : TFault::ScratchRefused);
            Files.ForceInPlace = true;
            Files.ArmTable = Case.Arm;
            TRecordingBox Box;
            // Indexed by the enum's value: Untouched 0, Restored 1, Torn 2. The array's order must
            // follow TAfterRewrite's order.
            const char* const Said[] = {"Stream write error", "Stream write error. The old table is back in place",
                                        "Stream write error. The table is torn, and the next rebuild writes it whole"};
            EXPECT_THROW_MSG(RebuildTable(Dir / "map.fmb", Box, UsableProcessors(), nullptr, Files), EFailure,
                             Said[static_cast<int>(Case.After)])
                << When;
            // Whatever the outcome, the copy of the old table and any scratch file are gone.
            EXPECT_EQ(NamesIn(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"})) << When;
            if (Case.After != TAfterRewrite::Torn) {
                // Untouched and Restored both demand the exact old bytes, whether short or long.
                EXPECT_TRUE(ReadFile(Dir / "map.tbl") == Old) << When;
            } else {
                // A torn table must have at least a full header, all zeros. CheckTable must then
                // report it as damaged rather than whole.
                const TBytes Torn = ReadFile(Dir / "map.tbl");
                ASSERT_GE(Torn.size(), TableHeaderSize) << When;
                EXPECT_EQ(TBytes(Torn.begin(), Torn.begin() + TableHeaderSize), TBytes(TableHeaderSize, 0)) << When;
                EXPECT_EQ(CheckTable(Dir / "map.fmb"), TCheckOutcome::TableDamaged) << When;
            }
            // A rebuild on the real file system, with no faults, must then write the table whole
            // from any of the three states.
            EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box, UsableProcessors()), TRebuildOutcome::Succeeded) << When;
            EXPECT_EQ(ReadTableFile(Dir / "map.tbl"), ExpectedTable(Bytes)) << When;
        }
    }
}

namespace {

// Only the Nth write of the table fails; WriteFailsOnce lets later writes go through, so a restore
// from the copy can still write.
std::function<void(TFaultyHandle&)> WriteTakesNothingOnce(int Nth)
{
    return [Nth](TFaultyHandle& Table) {
        Table.FailWriteAt = Nth;
        Table.WriteFailsOnce = true;
    };
}

// Sets only FailFlushAt, unlike NoFlushSucceeds, which sets FailFlush so that every flush fails.
std::function<void(TFaultyHandle&)> FlushFailsOnce(int Nth)
{
    return [Nth](TFaultyHandle& Table) { Table.FailFlushAt = Nth; };
}

} // namespace

// The table's writes: its header of zeros, its body in chunks, its header;
// its flushes: after the header of zeros, after the body, after the header.
INSTANTIATE_TEST_SUITE_P(
    Faults, TableRewriteFaultTest,
    ::testing::Values(TRewriteFaultCase{"FirstWriteTakesNothing", WriteTakesNothingOnce(1), TAfterRewrite::Untouched},
                      TRewriteFaultCase{"DiskFullInTheBody", WriteTakesNothingOnce(3), TAfterRewrite::Restored},
                      TRewriteFaultCase{"FlushOfTheHeaderOfZerosFails", FlushFailsOnce(1), TAfterRewrite::Restored},
                      TRewriteFaultCase{"FlushOfTheBodyFails", FlushFailsOnce(2), TAfterRewrite::Restored},
                      TRewriteFaultCase{"FlushOfTheWholeNewTableFails", FlushFailsOnce(3), TAfterRewrite::Restored},
                      TRewriteFaultCase{"DiskStaysFull", [](TFaultyHandle& Table) { Table.FailWriteAt = 2; },
                                        TAfterRewrite::Torn},
                      TRewriteFaultCase{"NoFlushSucceeds", [](TFaultyHandle& Table) { Table.FailFlush = true; },
                                        TAfterRewrite::Torn}),
    [](const auto& Info) { return Info.param.Name; });

// The second scratch file is the copy of the old table. When its flush fails, the run stops before
// the rewrite begins, so the message has no suffix about the old table.
TEST(TableReplacement, ACopyOfTheOldTableThatCannotBeFlushedStopsTheRewriteBeforeItsStart)
{
    const TBytes Bytes = LargeContainer(4, 30000);
    TTempDir Dir;
    WriteFile(Dir / "map.fmb", Bytes);
    WriteFile(Dir / "map.tbl", Text(Older));
    TFaultyFiles Files(TFault::None);
    Files.ForceInPlace = true;
    Files.FlushFailsForScratch = 2; // the first holds the new table, the second the old one's copy
    TRecordingBox Box;
    // Its own failure alone: the old table was never touched.
    EXPECT_THROW_MSG(RebuildTable(Dir / "map.fmb", Box, UsableProcessors(), nullptr, Files), EFailure,
                     "Stream write error");
    // The old table was never written, so it reads as before.
    EXPECT_EQ(ReadFile(Dir / "map.tbl"), Text(Older));
    EXPECT_EQ(NamesIn(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"}));
}

namespace {

// Cancels once the walk has gone as far as Entries.
class TCancelAt : public TRebuildObserver {
public:
    // Progress records each report and returns false once EntriesWalked reaches FEntries; false
    // asks the run to stop. With FEntries = 8000, a report at 7999 entries goes on and one at 8000
    // stops.
    explicit TCancelAt(std::int64_t Entries) : FEntries(Entries) {}
    bool Progress(const TRebuildProgress& Progress) override
    {
        Reports.push_back(Progress);
        return Progress.EntriesWalked < FEntries;
    }
    // Public so tests can check the last report the run gave.
    std::vector<TRebuildProgress> Reports;

private:
    std::int64_t FEntries;
};

} // namespace

// A cancel ends in TRebuildOutcome::Cancelled, not an exception. Nothing is shown through the box,
// the old table stays, and no scratch file is left.
TEST(TableReplacement, ACancelledRunIsToldApartAndCostsNothing)
{
    TTempDir Dir;
    WriteFile(Dir / "map.fmb", LargeContainer(20000, 100));
    WriteFile(Dir / "map.tbl", Text(Older));
    TRecordingBox Box;
    TCancelAt Observer(8000);
    EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box, UsableProcessors(), &Observer), TRebuildOutcome::Cancelled);
    EXPECT_EQ(Box.Shown, 0);
    EXPECT_EQ(ReadFile(Dir / "map.tbl"), Text(Older));
    EXPECT_EQ(NamesIn(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"}));
    ASSERT_FALSE(Observer.Reports.empty());
    // EntryCount is the whole 20000 even though the walk stopped early.
    EXPECT_EQ(Observer.Reports.back().EntryCount, 20000);
    // The stop comes only at the first report that reached 8000, so the walk may have gone
    // further.
    EXPECT_GE(Observer.Reports.back().EntriesWalked, 8000);
    EXPECT_GT(Observer.Reports.back().PackedBytes, 8000 * (F + 100));
    EXPECT_GE(Observer.Reports.back().BytesWritten, 8);
}

// 1 << 30 entries are never reached, so this observer never cancels and only records.
TEST(TableReplacement, ProgressGrowsToTheWholeWalk)
{
    TTempDir Dir;
    const TBytes Bytes = LargeContainer(10000, 300);
    WriteFile(Dir / "map.fmb", Bytes);
    TRecordingBox Box;
    TCancelAt Observer(1 << 30);
    EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box, UsableProcessors(), &Observer), TRebuildOutcome::Succeeded);
    // At least three reports, so the non-decreasing checks compare more than one pair.
    ASSERT_GE(Observer.Reports.size(), 3u);
    for (std::size_t At = 1; At < Observer.Reports.size(); ++At) {
        EXPECT_GE(Observer.Reports[At].EntriesWalked, Observer.Reports[At - 1].EntriesWalked);
        EXPECT_GE(Observer.Reports[At].PackedBytes, Observer.Reports[At - 1].PackedBytes);
        EXPECT_GE(Observer.Reports[At].BytesWritten, Observer.Reports[At - 1].BytesWritten);
    }
    // The last report covers the whole walk, and its PackedBytes equals the size of the expected
    // table.
    EXPECT_EQ(Observer.Reports.back().EntriesWalked, 10000);
    EXPECT_EQ(Observer.Reports.back().PackedBytes, static_cast<std::int64_t>(ExpectedTable(Bytes).size()));
}

// A symbolic link at the table's name must be replaced by a real file, with its target left alone.
// A hard-linked table must be rewritten so that both names read the new table.
TEST(TableReplacement, ASymbolicLinkIsReplacedAndAHardLinkRewrittenForEveryName)
{
    TTempDir Dir;
    const TBytes Bytes = Container("FMB ", Entry(F, Text("new"), 1), 1);
    WriteFile(Dir / "soft.fmb", Bytes);
    WriteFile(Dir / "hard.fmb", Bytes);
    WriteFile(Dir / "elsewhere.dat", Text(Older));
    WriteFile(Dir / "hard.tbl", Text(Older));
    // With an error_code, create_symlink reports a system without links instead of throwing, and
    // the link half of the test is skipped. create_hard_link has no error_code, so a failure there
    // throws.
    std::error_code Unsupported;
    fs::create_symlink(fs::u8path(Dir / "elsewhere.dat"), fs::u8path(Dir / "soft.tbl"), Unsupported);
    fs::create_hard_link(fs::u8path(Dir / "hard.tbl"), fs::u8path(Dir / "other-name.tbl"));
    TRecordingBox Box;

    if (!Unsupported) {
        EXPECT_EQ(RebuildTable(Dir / "soft.fmb", Box, UsableProcessors()), TRebuildOutcome::Succeeded);
        EXPECT_FALSE(fs::is_symlink(fs::u8path(Dir / "soft.tbl")));
        EXPECT_EQ(ReadTableFile(Dir / "soft.tbl"), ExpectedTable(Bytes));
        EXPECT_EQ(ReadFile(Dir / "elsewhere.dat"), Text(Older)) << "written through the link";
    }
    EXPECT_EQ(RebuildTable(Dir / "hard.fmb", Box, UsableProcessors()), TRebuildOutcome::Succeeded);
    EXPECT_EQ(ReadTableFile(Dir / "hard.tbl"), ExpectedTable(Bytes));
    EXPECT_EQ(ReadTableFile(Dir / "other-name.tbl"), ExpectedTable(Bytes));
    // The in-place path must leave no scratch file behind either.
    EXPECT_FALSE(PathExists(Dir / "hard.tbl.zandorvik-new"));
}

// A scratch file of 5000 zero bytes from a dead run sits at the scratch name. The next run must
// remove it and still put the new table in place.
TEST(TableReplacement, ALeftoverOfADeadRunIsRemovedByTheNext)
{
    TTempDir Dir;
    const TBytes Bytes = Container("FMB ", Entry(F, Text("new"), 1), 1);
    WriteFile(Dir / "map.fmb", Bytes);
    WriteFile(Dir / "map.tbl.zandorvik-new", TBytes(5000, 0));
    TRecordingBox Box;
    EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box, UsableProcessors()), TRebuildOutcome::Succeeded);
    EXPECT_EQ(ReadTableFile(Dir / "map.tbl"), ExpectedTable(Bytes));
    EXPECT_EQ(NamesIn(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"}));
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
    // Only FILE_SHARE_DELETE is granted, so other openers that want to read or write are refused
    // while the handle is open. Deleting or renaming through it stays possible. A failed open is
    // reported, and the handle is wrapped anyway.
    const HANDLE File = CreateFileW(Utf8ToUtf16(Path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(File, INVALID_HANDLE_VALUE);
    return THold(File, [](void* Handle) { CloseHandle(Handle); });
#else
    // An exclusive flock on a read-write descriptor lasts until the descriptor is closed. If open
    // fails, Fd is -1 and the failed flock reports it.
    const int Fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(::flock(Fd, LOCK_EX), 0);
    // The descriptor lives on the heap because a shared_ptr<void> needs a pointer to own. The
    // deleter closes the descriptor, dropping the lock, and then frees it.
    return THold(new int(Fd), [](void* Owned) {
        ::close(*static_cast<int*>(Owned));
        delete static_cast<int*>(Owned);
    });
#endif
}

// One thing planted at the scratch name before a run. Plant makes it and returns what must stay
// open. ContainerFails selects a container that makes the run fail. Left is the exact listing the
// folder must hold at the end.
struct TLeftoverCase {
    std::string Name;
    std::function<THold(const TTempDir&)> Plant;
    bool ContainerFails;
    std::string Failure; // empty: the run succeeds; "in use": as for a table a live run writes
    // Whether precious.txt is in Left also decides whether the test keeps it or removes it before
    // the run.
    std::set<std::string> Left;
};

std::ostream& operator<<(std::ostream& Out, const TLeftoverCase& Case)
{
    return Out << Case.Name;
}

// The scratch name next to map.tbl that every case plants at.
const std::string ScratchName = "map.tbl.zandorvik-new";
// The content of precious.txt, which no run may change.
const std::string Precious = "precious, never to be written";

// Makes the scratch name a second name for Target. The plain nullptr returned has no control
// block, so use_count() is 0: nothing to hold, and not a skip.
THold HardLink(const TTempDir& Dir, const std::string& Target)
{
    fs::create_hard_link(fs::u8path(Dir / Target), fs::u8path(Dir / ScratchName));
    return nullptr;
}

std::vector<TLeftoverCase> LeftoverCases()
{
    // Clean: the planted thing is gone. WithPrecious: precious.txt survives, unchanged.
    // WithLeftover: the planted thing stays at the scratch name.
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
             // When links are unsupported, the case returns a null pointer with a no-op deleter,
             // so use_count() is 1 but get() is null. The test reads exactly that as "cannot
             // plant" and skips.
             std::error_code Unsupported;
             fs::create_symlink(fs::u8path(Dir / "precious.txt"), fs::u8path(Dir / ScratchName), Unsupported);
             return Unsupported ? THold(nullptr, [](void*) {}) : nullptr;
         },
         false, "", WithPrecious},
        {"Folder",
         [](const TTempDir& Dir) {
             // A folder at the scratch name is not removed, yet the run still succeeds.
             MakeDirectory(Dir / ScratchName);
             return nullptr;
         },
         false, "", WithLeftover},
        {"ALiveRunsFile",
         [](const TTempDir& Dir) {
             // A file locked as a live run locks its scratch file. The run must fail with the
             // in-use message for map.tbl, and the file stays.
             WriteFile(Dir / ScratchName, Text("a live run's"));
             return HeldAsALiveRun(Dir / ScratchName);
         },
         false, "in use", WithLeftover},
#ifdef _WIN32
        {"HeldByAnotherProgram",
         [](const TTempDir& Dir) {
             WriteFile(Dir / ScratchName, Text("another program's"));
             // Opened for reading and sharing only reading. The run still succeeds, and the held
             // file stays at the scratch name.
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
             // Only root can give the file to uid and gid 65534; otherwise it belongs to this
             // user. Either way Left is Clean, so the run must remove it and write its own table.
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
    // Hold lives to the end of the test, so a held handle stays open through the run.
    const THold Hold = Case.Plant(Dir);
    // The pair tells a hold that owns nothing, with use_count 1 and a null pointer, from a plain
    // nullptr, which has use_count 0.
    if (Hold.use_count() > 0 && !Hold)
        GTEST_SKIP() << "no symbolic links here";
    // precious.txt is removed before the run when the case's Left lacks it, so the exact listing
    // check at the end holds.
    if (Case.Left.count("precious.txt") == 0)
        fs::remove(fs::u8path(Dir / "precious.txt"));
    TRecordingBox Box;

    if (Case.Failure.empty()) {
        EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box, UsableProcessors()), TRebuildOutcome::Succeeded);
        EXPECT_EQ(ReadTableFile(Dir / "map.tbl"), ExpectedTable(Bytes));
#ifndef _WIN32
        struct stat Table;
        ASSERT_EQ(::stat((Dir / "map.tbl").c_str(), &Table), 0);
        // The new table's owner must be the run's effective uid, so the planted file of another
        // user was not renamed into place.
        EXPECT_EQ(Table.st_uid, ::geteuid()) << "the new table is not this run's own file";
#endif
    } else {
        // "in use" becomes the message SystemFiles().InUse gives for map.tbl.
        const std::string Expected =
            Case.Failure == "in use" ? SystemFiles().InUse(Dir / "map.tbl").what() : Case.Failure;
        EXPECT_THROW_MSG(RebuildTable(Dir / "map.fmb", Box, UsableProcessors()), EFailure, Expected);
        // A failing run keeps the old table byte for byte.
        EXPECT_EQ(ReadFile(Dir / "map.tbl"), Text(Older));
    }
    if (Case.Left.count("precious.txt")) {
        EXPECT_EQ(ReadFile(Dir / "precious.txt"), Text(Precious));
    }
    EXPECT_EQ(NamesIn(Dir.Path()), Case.Left);
}

INSTANTIATE_TEST_SUITE_P(Leftovers, TableReplacementLeftoverTest, ::testing::ValuesIn(LeftoverCases()),
                         [](const auto& Info) { return Info.param.Name; });

#ifndef _WIN32

namespace {

// What a rebuild in a child process reports by its exit status.
int RebuildInChild(const std::string& Path, TFileSystem& Files = SystemFiles())
{
    // Exit status 0 is success, 1 any other outcome such as a cancel, and 2 any exception.
    // Catching everything keeps a throw from unwinding out of the child.
    try {
        TRecordingBox Box;
        return RebuildTable(Path, Box, UsableProcessors(), nullptr, Files) == TRebuildOutcome::Succeeded ? 0 : 1;
    } catch (...) {
        return 2;
    }
}

// After whatever ended a run: the .tbl is the old one or the complete new
// one, and nothing is left but, at most, the named leftover.
void ExpectOldOrNew(const TTempDir& Dir, const TBytes& Bytes, const std::string& When)
{
    // Anything other than the exact old bytes must read as the complete expected table.
    const TBytes Table = ReadFile(Dir / "map.tbl");
    if (Table != Text(Older)) {
        EXPECT_EQ(ReadTableFile(Dir / "map.tbl"), ExpectedTable(Bytes)) << When;
    }
    std::set<std::string> Left = NamesIn(Dir.Path());
    // Only the scratch file is tolerated beside the two files, since a crash can leave it for the
    // next run.
    Left.erase("map.tbl.zandorvik-new");
    EXPECT_EQ(Left, (std::set<std::string>{"map.fmb", "map.tbl"})) << When;
}

// After a crash during a rewrite in place: the .tbl is the old one, the
// complete new one, or torn with a header of zeros, which no reader takes
// for whole, and then the old one's bytes are in their copy beside it.
void ExpectOldNewOrMarkedTorn(const TTempDir& Dir, const TBytes& Bytes, const std::string& When)
{
    // A .tbl that is neither the old bytes nor the whole new table must be torn: a zero header,
    // with the old bytes in map.tbl.zandorvik-old.
    const TBytes Table = ReadFile(Dir / "map.tbl");
    std::set<std::string> Left = NamesIn(Dir.Path());
    Left.erase("map.tbl.zandorvik-new");
    bool Whole = false;
    // Whole stays false when ReadTableFile throws on a damaged table, so that table falls to the
    // torn checks.
    try {
        Whole = ReadTableFile(Dir / "map.tbl") == ExpectedTable(Bytes);
    } catch (const std::exception&) {
        // Damaged: told apart below.
    }
    if (Table != Text(Older) && !Whole) {
        ASSERT_GE(Table.size(), TableHeaderSize) << When;
        EXPECT_EQ(TBytes(Table.begin(), Table.begin() + TableHeaderSize), TBytes(TableHeaderSize, 0)) << When;
        EXPECT_EQ(ReadFile(Dir / "map.tbl.zandorvik-old"), Text(Older)) << When;
    }
    // The copy of the old table is tolerated in any state, not only beside a torn table.
    Left.erase("map.tbl.zandorvik-old");
    EXPECT_EQ(Left, (std::set<std::string>{"map.fmb", "map.tbl"})) << When;
}

// A fault-free run on the real file system afterwards must succeed and leave only the two files,
// having removed any scratch file or copy.
void ExpectTheNextRunCleansUp(const TTempDir& Dir, const TBytes& Bytes)
{
    TRecordingBox Box;
    EXPECT_EQ(RebuildTable(Dir / "map.fmb", Box, UsableProcessors()), TRebuildOutcome::Succeeded);
    EXPECT_EQ(ReadTableFile(Dir / "map.tbl"), ExpectedTable(Bytes));
    EXPECT_EQ(NamesIn(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"}));
}

} // namespace

// CrashAt counts OnStep calls. The child ends with _exit(99) at that step, running no destructors
// or handlers. The loop ends at the first CrashAt the run finishes before reaching: if the run has
// 12 steps, CrashAt = 13 exits with 0 and breaks. Both the rename path and the in-place path are
// run.
TEST(TableReplacement, ACrashBetweenAnyTwoStepsCostsNoTable)
{
    const TBytes Bytes = LargeContainer(8, 200000);
    for (const bool InPlace : {false, true}) {
        for (int CrashAt = 1;; ++CrashAt) {
            TTempDir Dir;
            WriteFile(Dir / "map.fmb", Bytes);
            WriteFile(Dir / "map.tbl", Text(Older));
            // InChild's result is read as a wait status, so the rebuild and any crash stay in a
            // child while the parent checks the folder.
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
            // An _exit still counts as an exit; only a death by signal fails here.
            ASSERT_TRUE(WIFEXITED(Status)) << When;
            if (InPlace)
                ExpectOldNewOrMarkedTorn(Dir, Bytes, When);
            else
                ExpectOldOrNew(Dir, Bytes, When);
            // After every crash point, the next run must recover to the whole new table.
            ExpectTheNextRunCleansUp(Dir, Bytes);
            if (WEXITSTATUS(Status) != 99) {
                EXPECT_EQ(WEXITSTATUS(Status), 0) << When;
                break;
            }
        }
    }
}

// SIGINT is raised at step InterruptAt of an in-place rewrite. The child must either die by SIGINT
// or finish with 0 after more than 8 steps. Either way it must leave neither a scratch file nor a
// copy of the old table.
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
                // Without a table, ScratchRefused still forces the rewrite in place, so the table
                // can end up missing; that is allowed only when there was none.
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
                // A table that is not the old bytes, or one made where none was, must be the
                // complete new table.
                if (!HadTable || ReadFile(Dir / "map.tbl") != Text(Older)) {
                    EXPECT_EQ(ReadTableFile(Dir / "map.tbl"), ExpectedTable(Bytes)) << When;
                }
            } else {
                EXPECT_FALSE(HadTable) << When;
            }
            EXPECT_EQ(NamesIn(Dir.Path()), Expected) << When;
            if (WIFEXITED(Status)) {
                EXPECT_EQ(WEXITSTATUS(Status), 0) << When;
                EXPECT_GT(InterruptAt, 8) << "the rewrite took fewer steps than it has";
                break;
            }
            // A run that did not finish must have been ended by SIGINT itself.
            ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGINT) << When;
        }
    }
}

namespace {

// Calls Moment at each report of the walk's progress: the moments of a
// rebuild between its file layer's steps.
class TMomentsOfTheWalk : public TRebuildObserver {
public:
    // Progress always returns true, so the walk is never cancelled; it only provides moments.
    explicit TMomentsOfTheWalk(std::function<void()> Moment) : FMoment(std::move(Moment)) {}
    bool Progress(const TRebuildProgress&) override
    {
        FMoment();
        return true;
    }

private:
    std::function<void()> FMoment;
};

} // namespace

// A kill, an interrupt and a termination at each moment of a rebuild in
// turn, from its walk's first report to its last step in the file layer,
// until one comes too late to stop it.
TEST(TableReplacement, KilledOrInterruptedAtAnyMomentTheTableIsOldOrNew)
{
    // Entries enough for the walk to report more than once.
    const TBytes Bytes = LargeContainer(9000, 8);
    // Each signal is tried at every moment. One counter, Moments, is shared by the walk's reports
    // and the file layer's steps, so At runs through both in the order they happen.
    for (const int Signal : {SIGKILL, SIGINT, SIGTERM}) {
        for (int At = 1;; ++At) {
            TTempDir Dir;
            WriteFile(Dir / "map.fmb", Bytes);
            WriteFile(Dir / "map.tbl", Text(Older));
            const int Status = InChild([&] {
                int Moments = 0;
                const auto Moment = [&] {
                    if (++Moments == At)
                        std::raise(Signal);
                };
                TMomentsOfTheWalk Walk(Moment);
                TFaultyFiles Files(TFault::None);
                Files.OnStep = [&](const char*) { Moment(); };
                try {
                    TRecordingBox Box;
                    return RebuildTable(Dir / "map.fmb", Box, UsableProcessors(), &Walk, Files) ==
                                   TRebuildOutcome::Succeeded
                               ? 0
                               : 1;
                } catch (...) {
                    return 2;
                }
            });
            // strsignal names the signal in failure messages.
            const std::string When = std::string(strsignal(Signal)) + " at moment " + std::to_string(At);
            ExpectOldOrNew(Dir, Bytes, When);
            // An interrupt removes the run's own file; only a kill leaves it.
            if (Signal != SIGKILL) {
                EXPECT_FALSE(PathExists(Dir / "map.tbl.zandorvik-new")) << When;
            }
            // A run that a signal ended had not put its table in place,
            // unless it came after the rename: then the table is the whole
            // new one.
            if (WIFSIGNALED(Status) && ReadFile(Dir / "map.tbl") != Text(Older)) {
                EXPECT_EQ(ReadTableFile(Dir / "map.tbl"), ExpectedTable(Bytes)) << When;
            }
            ExpectTheNextRunCleansUp(Dir, Bytes);
            if (WIFEXITED(Status)) {
                EXPECT_EQ(WEXITSTATUS(Status), 0) << When;
                // The walk reports more than once, and the file layer has
                // more steps than that.
                EXPECT_GT(At, 8) << "the rebuild had fewer moments than it has";
                break;
            }
            // A run that did not finish must have died by the very signal raised.
            ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << When;
        }
    }
}

namespace {

// Holds every run at the end of its walk, its scratch file made, and says so
// on a pipe once all of them are there.
class TStallAtTheEnd : public TRebuildObserver {
public:
    // Reports before the last entry pass through. At the end of its walk, each run counts its
    // arrival, and the one that makes the count FRuns writes one byte to FReady. Every run then
    // pauses for good, so the child can end only by a signal. A failed write ends the child with
    // 3.
    TStallAtTheEnd(std::atomic<int>& Arrived, int Runs, int Ready) : FArrived(Arrived), FRuns(Runs), FReady(Ready) {}
    bool Progress(const TRebuildProgress& Progress) override
    {
        if (Progress.EntriesWalked < Progress.EntryCount)
            return true;
        // The atomic increment lets exactly one thread see the count reach FRuns, so only one byte
        // is written.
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
    // The parent waits on this pipe until every run in the child has reached the end of its walk.
    int Ready[2];
    ASSERT_EQ(::pipe(Ready), 0);
    const pid_t Pid = ::fork();
    // Each of the 80 threads rebuilds its own container. A throw ends the child with 4. The joins
    // return only if the stall never held a run, and then the child ends with 5.
    if (Pid == 0) {
        std::atomic<int> Arrived{0};
        TStallAtTheEnd Stall(Arrived, Runs, Ready[1]);
        std::vector<std::thread> Threads;
        for (int Run = 0; Run < Runs; ++Run)
            Threads.emplace_back([&, Run] {
                TRecordingBox Box;
                try {
                    RebuildTable(Dir / ("m" + std::to_string(Run) + ".fmb"), Box, UsableProcessors(), &Stall);
                } catch (...) {
                    ::_exit(4);
                }
            });
        for (std::thread& Thread : Threads)
            Thread.join();
        ::_exit(5);
    }
    char Said = 0;
    // Blocks until the last run arrives, so the listing below is taken while every scratch file
    // exists.
    ASSERT_EQ(::read(Ready[0], &Said, 1), 1);
    // One name containing ".zandorvik-new" per run must exist while all are stalled.
    const std::set<std::string> During = NamesIn(Dir.Path());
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
    EXPECT_EQ(NamesIn(Dir.Path()), Containers);
}

// Eight rounds; odd rounds start with an old table. Two forked children rebuild the same container
// at once. At least one must succeed, the final table must be the whole new one, and no leftover
// may remain. The other child may exit 1 or 2.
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
        EXPECT_EQ(ReadTableFile(Dir / "map.tbl"), ExpectedTable(Bytes)) << "round " << Round;
        EXPECT_EQ(NamesIn(Dir.Path()), (std::set<std::string>{"map.fmb", "map.tbl"})) << "round " << Round;
    }
}

namespace {

// A container opened with no lock, as where locks are emulated or absent.
class TUnlockedFile : public TFileHandle {
public:
    // Opened read-only with no lock, so only the identity checks can tell that a container is its
    // own table.
    explicit TUnlockedFile(const std::string& Path) : FFd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~TUnlockedFile() override { ::close(FFd); }
    std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) override
    {
        const ssize_t Got = ::pread(FFd, Buffer, Count, Offset);
        // A negative result from pread is mapped to 0, the same as end of file.
        return Got > 0 ? static_cast<std::size_t>(Got) : 0;
    }
    std::size_t WriteAt(std::int64_t, const void*, std::size_t) override { return 0; }
    std::int64_t Size() override
    {
        struct stat Info;
        // If fstat fails, the size reads as 0.
        return ::fstat(FFd, &Info) == 0 ? Info.st_size : 0;
    }
    TFileIdentity Identity() override
    {
        struct stat Info;
        ::fstat(FFd, &Info);
        // Device and inode together tell whether two names reach one file.
        return {static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
    }
    void Flush() override {}
    void SetSize(std::int64_t) override {}
    void Reserve(std::int64_t) override {}
    void Close() override {}

private:
    int FFd;
};

// Only OpenForReading is overridden, so containers open through TUnlockedFile; every other call is
// the base's.
class TUnlockedContainers : public TForwardingFiles {
public:
    std::unique_ptr<TFileHandle> OpenForReading(const std::string& Path) override
    {
        return std::make_unique<TUnlockedFile>(Path);
    }
};

} // namespace

// A container is its own table in three ways: x.tbl itself, hard.tbl as a hard link to hard.imd,
// and soft.tbl as a relative symbolic link to soft.imd. Each must be refused with EFCreateError
// and the sharing message, and its bytes must stay as they were.
TEST(TableReplacement, AContainerThatIsItsOwnTableIsRefusedWithoutTheLockToo)
{
    TTempDir Dir;
    const TBytes Bytes = Container("IMD ", Entry(I, Text("keep me"), 3), 1);
    WriteFile(Dir / "x.tbl", Bytes);
    WriteFile(Dir / "hard.imd", Bytes);
    fs::create_hard_link(fs::u8path(Dir / "hard.imd"), fs::u8path(Dir / "hard.tbl"));
    WriteFile(Dir / "soft.imd", Bytes);
    fs::create_symlink("soft.imd", fs::u8path(Dir / "soft.tbl"));
    TUnlockedContainers Files;
    for (const std::string Name : {"x.tbl", "hard.imd", "soft.imd"}) {
        TRecordingBox Box;
        // The expected message carries whatever path TableFileName gives for the container.
        const std::string Table = TableFileName(Dir / Name);
        EXPECT_THROW_MSG(RebuildTable(Dir / Name, Box, UsableProcessors(), nullptr, Files), EFCreateError,
                         "Cannot create file \"" + Table +
                             "\". The file is in use by another opener and cannot be shared");
        EXPECT_EQ(ReadFile(Dir / Name), Bytes) << Name;
    }
}

TEST(TableReplacement, AFullDiskFailsBeforeTheOldTableIsTouched)
{
    // Mounting needs root, and without a mount there is no small disk to fill, so the test skips.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TTempDir Dir;
    const std::string Mount = Dir / "small";
    MakeDirectory(Mount);
    if (::mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // The container is about 700000 bytes on a 1 MiB tmpfs, so the new table cannot be written in
    // the space left. The alone pass takes the rename path, and the hard-linked pass the in-place
    // path.
    const TBytes Bytes = LargeContainer(1, 700000);
    for (const bool HardLinked : {false, true}) {
        WriteFile(Mount + "/map.fmb", Bytes);
        WriteFile(Mount + "/map.tbl", Text(Older));
        if (HardLinked)
            fs::create_hard_link(fs::u8path(Mount + "/map.tbl"), fs::u8path(Mount + "/other.tbl"));
        TRecordingBox Box;
        // Both passes must fail with EWriteError, leaving the old table as it was and no scratch
        // file.
        EXPECT_THROW_MSG(RebuildTable(Mount + "/map.fmb", Box, UsableProcessors()), EWriteError, "Stream write error");
        EXPECT_EQ(ReadFile(Mount + "/map.tbl"), Text(Older)) << (HardLinked ? "hard-linked" : "alone");
        std::set<std::string> Expected{"map.fmb", "map.tbl"};
        if (HardLinked)
            Expected.insert("other.tbl");
        EXPECT_EQ(NamesIn(Mount), Expected);
        // Removing the second name before the next pass; without an error_code, fs::remove of a
        // missing file returns false and does not throw.
        fs::remove(fs::u8path(Mount + "/other.tbl"));
    }
    ::umount(Mount.c_str());
}

// The folder is 0555, so no new file can be made in it, while the table is 0666 and stays
// writable. The run must rewrite the table in place and leave only the two files.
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
        // Root ignores the folder's mode, so the child drops to uid and gid 65534. It returns 3 if
        // either drop fails.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 3;
        return RebuildInChild(Folder + "/map.fmb");
    });
    ::chmod(Folder.c_str(), 0755);
    // The parent restores 0755 on the folder first, so TTempDir can remove it whatever the result.
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(ReadTableFile(Folder + "/map.tbl"), ExpectedTable(Bytes));
    EXPECT_EQ(NamesIn(Folder), (std::set<std::string>{"map.fmb", "map.tbl"}));
}

#endif
