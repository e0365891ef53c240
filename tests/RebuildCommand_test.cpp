/*
 * Drives RebuildTable, which rebuilds one container's .tbl file, against real files in a temporary
 * directory. It checks what each run shows and what it leaves on disk. Rebuild records either the
 * outcome and the box shown through TRecordingBox, or the text of a thrown EFailure. The
 * parameterised suite covers outcomes by container content; the other tests cover table names that
 * clash with the container, create and write failures, relative paths, locked containers, and the
 * fixed box for each outcome.
 */
#include "Failures.h"
#include "FileAccess.h"
#include "Processors.h"
#include "RebuildCommand.h"
#include "TableFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

// How a case prepares its path: written with Bytes, made a directory, or left absent.
enum class TSetup { File, Directory, Nothing };

// Shown is compared with the box text when there is an outcome and with the failure message
// otherwise. Expected is the inflated table body and is checked only on success.
struct TRebuildCase {
    std::string Name;
    std::string FileName;
    TSetup Setup;
    TBytes Bytes;
    std::string Shown; // the outcome box's text, or the failure's message
    TBytes Expected;   // the packed table, for a success
};

// Lets gtest name a failing case by its Name.
std::ostream& operator<<(std::ostream& Out, const TRebuildCase& Case)
{
    return Out << Case.Name;
}

// What one run did: the box it showed or the failure it raised.
struct TRun {
    TRecordingBox Box;
    // Empty when RebuildTable threw; Failure then holds the exception's what().
    std::optional<TRebuildOutcome> Outcome;
    std::string Failure;
};

// Only EFailure is caught, so any other exception fails the test instead of being recorded as a
// failure text.
TRun Rebuild(const std::string& Path)
{
    TRun Run;
    try {
        Run.Outcome = RebuildTable(Path, Run.Box, UsableProcessors());
    } catch (const EFailure& Failure) {
        Run.Failure = Failure.what();
    }
    return Run;
}

// A table file must be exactly 8 bytes plus its compressed stream, and the stream must inflate to
// PackedLength bytes. That inflated body is returned for comparison.
TBytes PackedTableIn(const std::string& TablePath)
{
    const TBytes File = ReadFile(TablePath);
    const TTableFile Table = SplitTableFile(File);
    EXPECT_EQ(File.size(), 8u + Table.CompressedLength);
    const TBytes Packed = Inflate(Table.Stream);
    EXPECT_EQ(Packed.size(), Table.PackedLength);
    return Packed;
}

// Two IMD entries pack as Packed(2, {Imd, Imd}). An FMB with no entries packs to its 32-bit
// little-endian count alone, even -1, whatever the extension. Three bytes, lower-case magic or
// "IMDX" is not available. A valid magic followed by fewer entries than its count, or by nothing
// at all, throws "Stream read error".
std::vector<TRebuildCase> RebuildCases()
{
    const TBytes Imd = Entry(I, Text("map data"), 1);
    const TBytes Fmb = Entry(F, Filler(300, 7), 2);
    return {
        {"ImdSucceeds", "map01.imd", TSetup::File, Container("IMD ", Concat({Imd, Imd}), 2), "Succeed!",
         Packed(2, {Imd, Imd})},
        {"FmbSucceeds", "font.fmb", TSetup::File, Container("FMB ", Fmb, 1), "Succeed!", Packed(1, {Fmb})},
        {"FmbWithNoEntries", "empty.fmb", TSetup::File, Container("FMB ", {}, 0), "Succeed!", Int32LE(0)},
        {"AnyExtensionWillDo", "noext", TSetup::File, Container("FMB ", {}, -1), "Succeed!", Int32LE(-1)},
        {"Missing", "missing.imd", TSetup::Nothing, {}, "File Not Exists!", {}},
        {"Directory", "folder.imd", TSetup::Directory, {}, "File Not Exists!", {}},
        {"EmptyFile", "empty.imd", TSetup::File, {}, "This file is not available!", {}},
        {"ThreeBytes", "short.imd", TSetup::File, Text("IMD"), "This file is not available!", {}},
        {"LowerCaseMagic", "lower.imd", TSetup::File, Container("imd ", {}, 0), "This file is not available!", {}},
        {"ImdWithoutTheSpace",
         "nospace.imd",
         TSetup::File,
         Container("IMDX", {}, 0),
         "This file is not available!",
         {}},
        {"TruncatedContainer", "cut.imd", TSetup::File, Container("IMD ", Imd, 3), "Stream read error", {}},
        {"MagicAlone", "alone.imd", TSetup::File, Text("IMD "), "Stream read error", {}},
    };
}

class RebuildCommandTest : public ::testing::TestWithParam<TRebuildCase> {};

} // namespace

TEST_P(RebuildCommandTest, EndsWithItsOutcomeAndLeavesTheContainerAsItWas)
{
    const TRebuildCase& Case = GetParam();
    TTempDir Dir;
    const std::string Path = Dir / Case.FileName;
    if (Case.Setup == TSetup::File)
        WriteFile(Path, Case.Bytes);
    if (Case.Setup == TSetup::Directory)
        MakeDirectory(Path);
    const std::string TablePath = TableFileName(Path);

    const TRun Run = Rebuild(Path);

    // Only a file the test wrote has bytes to compare; absent paths and directories are skipped.
    if (Case.Setup == TSetup::File) {
        EXPECT_TRUE(HeldByNobody(Path)) << "the container is still open";
        EXPECT_EQ(ReadFile(Path), Case.Bytes) << "the container changed";
    }
    if (PathExists(TablePath)) {
        EXPECT_TRUE(HeldByNobody(TablePath)) << "the table is still open";
    }
    // A thrown failure shows no box and must leave no table, not even a partial one.
    if (!Run.Outcome) {
        EXPECT_EQ(Run.Failure, Case.Shown);
        EXPECT_EQ(Run.Box.Shown, 0) << "a failure shows no outcome box";
        EXPECT_FALSE(PathExists(TablePath));
        return;
    }
    ASSERT_EQ(Run.Box.Shown, 1);
    EXPECT_EQ(Run.Box.Text, Case.Shown);
    // Only a file of neither kind says why, apart from its exact text.
    EXPECT_EQ(Run.Box.Detail.empty(), *Run.Outcome != TRebuildOutcome::NotAvailable) << Run.Box.Detail;
    if (*Run.Outcome == TRebuildOutcome::Succeeded) {
        EXPECT_EQ(Run.Box.Caption, "Congratulation");
        EXPECT_EQ(Run.Box.Icon, TMessageIcon::Information);
        EXPECT_EQ(PackedTableIn(TablePath), Case.Expected);
    } else {
        EXPECT_EQ(Run.Box.Caption, "Error");
        EXPECT_EQ(Run.Box.Icon, TMessageIcon::Stop);
        EXPECT_FALSE(PathExists(TablePath));
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RebuildCommandTest, ::testing::ValuesIn(RebuildCases()),
                         [](const auto& Info) { return Info.param.Name; });

namespace {

// The create message's system text differs between platforms; the rest is fixed.
void ExpectCreateFailure(const TRun& Run, const std::string& TablePath)
{
    EXPECT_FALSE(Run.Outcome);
    EXPECT_EQ(Run.Box.Shown, 0);
    EXPECT_TRUE(HasSystemText(Run.Failure, "Cannot create file \"" + SystemFiles().AbsolutePath(TablePath) + "\". "));
}

} // namespace

// x.tbl is both the container and its own table name, so the create must fail and the container's
// bytes must survive.
TEST(RebuildCommand, AContainerNamedTblCannotReplaceItself)
{
    TTempDir Dir;
    const std::string Path = Dir / "x.tbl";
    const TBytes Bytes = Container("IMD ", Entry(I, Text("keep me"), 3), 1);
    WriteFile(Path, Bytes);
    ExpectCreateFailure(Rebuild(Path), Path);
    EXPECT_EQ(ReadFile(Path), Bytes);
}

// A directory at a.tbl makes the create fail. For b, a count of 1 with no entries fails while
// reading, and the older b.tbl is still there, unchanged.
TEST(RebuildCommand, ACreateFailureLeavesNoFileAndAFailureBeforeItLeavesTheOldTable)
{
    TTempDir Dir;
    const TBytes Good = Container("FMB ", Entry(F, Text("d"), 1), 1);
    WriteFile(Dir / "a.fmb", Good);
    MakeDirectory(Dir / "a.tbl");
    ExpectCreateFailure(Rebuild(Dir / "a.fmb"), Dir / "a.tbl");

    WriteFile(Dir / "b.imd", Container("IMD ", {}, 1));
    WriteFile(Dir / "b.tbl", Text("older table"));
    EXPECT_EQ(Rebuild(Dir / "b.imd").Failure, "Stream read error");
    EXPECT_EQ(ReadFile(Dir / "b.tbl"), Text("older table"));
}

// x.imd and x.fmb both map to x.tbl, so each rebuild replaces the table the other wrote.
TEST(RebuildCommand, ContainersOfBothKindsWithOneNameShareTheirTable)
{
    TTempDir Dir;
    const TBytes Imd = Entry(I, Filler(5000, 1), 1);
    const TBytes Fmb = Entry(F, Text("small"), 2);
    WriteFile(Dir / "x.imd", Container("IMD ", Imd, 1));
    WriteFile(Dir / "x.fmb", Container("FMB ", Fmb, 1));
    EXPECT_EQ(Rebuild(Dir / "x.imd").Outcome, TRebuildOutcome::Succeeded);
    EXPECT_EQ(PackedTableIn(Dir / "x.tbl"), Packed(1, {Imd}));
    EXPECT_EQ(Rebuild(Dir / "x.fmb").Outcome, TRebuildOutcome::Succeeded);
    EXPECT_EQ(PackedTableIn(Dir / "x.tbl"), Packed(1, {Fmb})) << "the later rebuild replaces the table whole";
}

TEST(RebuildCommand, ARelativePathIsTakenFromTheCurrentDirectory)
{
    TTempDir Dir;
    const TBytes Fmb = Entry(F, Text("rel"), 4);
    WriteFile(Dir / "rel.fmb", Container("FMB ", Fmb, 1));
    const auto Previous = std::filesystem::current_path();
    // The directory is set through u8path so the UTF-8 temp path is taken as such. It is restored
    // before any expectation is checked.
    std::filesystem::current_path(std::filesystem::u8path(Dir.Path()));
    const TRun Run = Rebuild("rel.fmb");
    const TRun Missing = Rebuild(" rel.fmb");
    std::filesystem::current_path(Previous);
    EXPECT_EQ(Run.Outcome, TRebuildOutcome::Succeeded);
    EXPECT_EQ(PackedTableIn(Dir / "rel.tbl"), Packed(1, {Fmb}));
    EXPECT_EQ(Missing.Outcome, TRebuildOutcome::FileMissing) << "the path is not trimmed";
}

#ifndef _WIN32

TEST(RebuildCommand, AWriteThatFallsShortEndsWithTheWriteFailureAndCostsNoTable)
{
    TTempDir Dir;
    WriteFile(Dir / "big.imd", Container("IMD ", Entry(I, Filler(4000, 9), 1), 1));
    WriteFile(Dir / "big.tbl", Text("older table"));

    // A file-size limit makes the write fall short; the rebuild itself keeps
    // SIGXFSZ from ending the program.
    rlimit Previous{};
    getrlimit(RLIMIT_FSIZE, &Previous);
    rlimit Limited = Previous;
    // A 10-byte limit leaves room for little more than the table's 8-byte header. The old limit is
    // set back right after the run.
    Limited.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Limited), 0);
    const TRun Run = Rebuild(Dir / "big.imd");
    setrlimit(RLIMIT_FSIZE, &Previous);

    EXPECT_EQ(Run.Failure, "Stream write error");
    EXPECT_EQ(Run.Box.Shown, 0);
    // The failed write must keep the old table and remove its .zandorvik-new scratch file.
    EXPECT_EQ(ReadFile(Dir / "big.tbl"), Text("older table"));
    EXPECT_FALSE(PathExists(Dir / "big.tbl.zandorvik-new"));
}

TEST(RebuildCommand, AContainerHeldWithoutSharingCannotBeOpened)
{
    TTempDir Dir;
    const std::string Path = Dir / "held.fmb";
    WriteFile(Path, Container("FMB ", {}, 0));
    // An exclusive flock stands for another program holding the container. The rebuild must fail
    // to open it and create no table.
    const int Holder = ::open(Path.c_str(), O_RDWR);
    ASSERT_EQ(::flock(Holder, LOCK_EX), 0);
    const TRun Run = Rebuild(Path);
    ::close(Holder);
    EXPECT_EQ(Run.Failure,
              "Cannot open file \"" + Path + "\". The file is in use by another opener and cannot be shared");
    EXPECT_FALSE(PathExists(Dir / "held.tbl"));
}

// hard.tbl shares hard.imd's inode, and soft.tbl points at soft.imd, so truncating either table
// would empty its container. Each rebuild must fail at the create and leave the container's bytes
// as they were.
TEST(RebuildCommand, ATableThatIsTheContainerThroughALinkIsNeverTruncated)
{
    TTempDir Dir;
    const TBytes Bytes = Container("IMD ", Entry(I, Text("linked"), 5), 1);
    WriteFile(Dir / "hard.imd", Bytes);
    ASSERT_EQ(::link((Dir / "hard.imd").c_str(), (Dir / "hard.tbl").c_str()), 0);
    WriteFile(Dir / "soft.imd", Bytes);
    std::filesystem::create_symlink("soft.imd", Dir / "soft.tbl");

    for (const char* Name : {"hard", "soft"}) {
        ExpectCreateFailure(Rebuild(Dir / (std::string(Name) + ".imd")), Dir / (std::string(Name) + ".tbl"));
        EXPECT_EQ(ReadFile(Dir / (std::string(Name) + ".imd")), Bytes) << Name;
    }
}

#endif

// Each outcome maps to a fixed message. Both failures use caption Error with the stop icon,
// success uses Congratulation with the information icon, and Cancelled has empty text and caption.
TEST(RebuildCommand, EveryOutcomeHasItsBoxAndACancelledRunNone)
{
    const struct {
        TRebuildOutcome Outcome;
        std::string Text;
        std::string Caption;
        TMessageIcon Icon;
    } Cases[] = {
        {TRebuildOutcome::FileMissing, "File Not Exists!", "Error", TMessageIcon::Stop},
        {TRebuildOutcome::NotAvailable, "This file is not available!", "Error", TMessageIcon::Stop},
        {TRebuildOutcome::Succeeded, "Succeed!", "Congratulation", TMessageIcon::Information},
        {TRebuildOutcome::Cancelled, "", "", TMessageIcon::Information},
    };
    for (const auto& Case : Cases) {
        const TOutcomeMessage& Message = OutcomeMessage(Case.Outcome);
        EXPECT_EQ(Message.Text, Case.Text);
        EXPECT_EQ(Message.Caption, Case.Caption);
        EXPECT_EQ(Message.Icon, Case.Icon);
    }
}
