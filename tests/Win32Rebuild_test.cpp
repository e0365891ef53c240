// Whole rebuilds through the Win32 file layer: a .tbl that is the open
// container, names outside any ANSI code page, nothing held after any end,
// and the old table replaced for every name it has.
#include "Failures.h"
#include "FileAccess.h"
#include "Processors.h"
#include "RebuildCommand.h"
#include "TableFile.h"
#include "TestSupport.h"
#include "Win32Fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

class Win32RebuildTest : public TWin32Fixture {};

} // namespace

// ---- Sharing -------------------------------------------------------------

// The .tbl is the open container by its own name, or by a second name of the
// same file: the system's sharing holds for the file, whatever it is called.
TEST_F(Win32RebuildTest, TableThatIsTheOpenContainerIsRefusedAndTheContainerLeftIntact)
{
    // x.tbl is a container whose table name is its own: the table is the very file the rebuild
    // reads.
    const TBytes Original = TwoEntryContainer("IMD ", I);
    WriteFile(InDir("x.tbl"), Original);
    WriteFile(InDir("linked.imd"), Original);
    // linked.tbl becomes a second name of linked.imd's file, so that container's table is itself
    // under another name.
    ASSERT_TRUE(
        CreateHardLinkW(Utf8ToUtf16(InDir("linked.tbl")).c_str(), Utf8ToUtf16(InDir("linked.imd")).c_str(), nullptr));

    for (const char* Name : {"x.tbl", "linked.imd"}) {
        const std::string Path = InDir(Name);
        // The table path the rebuild targets, which the message must name.
        const std::string Table = TableFileName(Path);
        TRecordingBox Box;
        // The create is refused with ERROR_SHARING_VIOLATION because the container is still open
        // for reading.
        EXPECT_THROW_MSG(RebuildTable(Path, Box, UsableProcessors()), EFCreateError,
                         CreateMessage(Table, ERROR_SHARING_VIOLATION))
            << Name;
        // A failure that throws shows nothing in the box.
        EXPECT_EQ(Box.Shown, 0) << Name;
        EXPECT_EQ(ReadFile(Path), Original) << Name;
        // The container's handle is released even though the rebuild ended by throwing.
        EXPECT_TRUE(HeldByNobody(Path)) << Name;
    }
}

// ---- Wide names through a whole rebuild ----------------------------------

namespace {

struct TWideNameCase {
    const char* Name;
    const char* Folder;
    const char* Container;
    const char* Table;
    const char* Magic;
    int HeaderLength;
    // Relative cases pass "Folder\\Container" as it stands; the others pass it made absolute with
    // InDir.
    bool Relative; // the path as a user may type it, against the current directory
};

class Win32WideNamesTest : public TWin32Fixture, public ::testing::WithParamInterface<TWideNameCase> {};

} // namespace

TEST_P(Win32WideNamesTest, RebuildWritesTheTableBesideTheContainerAndHoldsNothing)
{
    const TWideNameCase& Case = GetParam();
    MakeDirectory(InDir(Case.Folder));
    const std::string Relative = std::string(Case.Folder) + "\\" + Case.Container;
    WriteFile(InDir(Relative), TwoEntryContainer(Case.Magic, Case.HeaderLength));
    TRecordingBox Box;

    EXPECT_EQ(RebuildTable(Case.Relative ? Relative : InDir(Relative), Box, UsableProcessors()),
              TRebuildOutcome::Succeeded);

    EXPECT_EQ(Box.Shown, 1);
    // Exactly one message, the success text, shown through the box.
    EXPECT_EQ(Box.Text, "Succeed!");
    const std::string Table = InDir(std::string(Case.Folder) + "\\" + Case.Table);
    ASSERT_TRUE(PathExists(Table));
    const TTableFile Written = SplitTableFile(ReadFile(Table));
    // The length the table's header records must match the stream that follows it.
    EXPECT_EQ(Written.CompressedLength, Written.Stream.size());
    // Inflated, the stream must equal the packed table of the two entries.
    EXPECT_EQ(Inflate(Written.Stream), TwoEntryPacked(Case.HeaderLength));
    EXPECT_TRUE(HeldByNobody(InDir(Relative)));
    // Both the container and the table it wrote are released once the rebuild returns.
    EXPECT_TRUE(HeldByNobody(Table));
}

INSTANTIATE_TEST_SUITE_P(
    Names, Win32WideNamesTest,
    ::testing::Values(
        // 数据\地图01.imd
        TWideNameCase{"Chinese", "\xe6\x95\xb0\xe6\x8d\xae",
                      "\xe5\x9c\xb0\xe5\x9b\xbe"
                      "01.imd",
                      "\xe5\x9c\xb0\xe5\x9b\xbe"
                      "01.tbl",
                      "IMD ", I, false},
        TWideNameCase{"ChineseRelative", "\xe6\x95\xb0\xe6\x8d\xae",
                      "\xe5\x9c\xb0\xe5\x9b\xbe"
                      "01.imd",
                      "\xe5\x9c\xb0\xe5\x9b\xbe"
                      "01.tbl",
                      "IMD ", I, true},
        // Кириллица\карта.fmb, from no single code page shared with the Chinese name
        TWideNameCase{"Cyrillic", "\xd0\x9a\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0",
                      "\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0.fmb", "\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0.tbl",
                      "FMB ", F, false},
        // A character beyond 16 bits, two UTF-16 units in the name: maps\🗺.imd
        TWideNameCase{"Supplementary", "maps", "\xf0\x9f\x97\xba.imd", "\xf0\x9f\x97\xba.tbl", "IMD ", I, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Nothing held after any end of a rebuild -----------------------------

namespace {

struct TEndCase {
    const char* Name;
    const char* Container;
    TBytes Bytes;
};

class Win32RebuildEndTest : public TWin32Fixture, public ::testing::WithParamInterface<TEndCase> {};

} // namespace

TEST_P(Win32RebuildEndTest, LeavesTheContainerFreeForAnExclusiveOpener)
{
    WriteFile(InDir(GetParam().Container), GetParam().Bytes);
    TRecordingBox Box;
    // Any EFailure is swallowed; only what is left open matters here.
    try {
        RebuildTable(InDir(GetParam().Container), Box, UsableProcessors());
    } catch (const EFailure&) {
        // The failure itself is other tests' concern; here only what is held afterwards.
    }
    EXPECT_TRUE(HeldByNobody(InDir(GetParam().Container)));
}

// CreateRefused names its container d.tbl, so its table is itself and the create is refused as in
// the first test of this file.
INSTANTIATE_TEST_SUITE_P(Ends, Win32RebuildEndTest,
                         ::testing::Values(TEndCase{"Succeeded", "a.imd", TwoEntryContainer("IMD ", I)},
                                           TEndCase{"NotAvailable", "b.imd", Text("imd lower case magic")},
                                           TEndCase{"ReadError", "c.fmb", Container("FMB ", FirstEntry(F), 5)},
                                           TEndCase{"CreateRefused", "d.tbl", TwoEntryContainer("IMD ", I)}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Replacing the table -------------------------------------------------

TEST_F(Win32RebuildTest, ARebuildReplacesTheOldTableAndLeavesNoFileOfItsOwn)
{
    WriteFile(InDir("map.fmb"), TwoEntryContainer("FMB ", F));
    WriteFile(InDir("map.tbl"), Text("an older table"));
    TRecordingBox Box;
    // map.tbl holds unrelated text beforehand; the rebuild must replace it.
    EXPECT_EQ(RebuildTable(InDir("map.fmb"), Box, UsableProcessors()), TRebuildOutcome::Succeeded);
    const TTableFile Table = SplitTableFile(ReadFile(InDir("map.tbl")));
    EXPECT_EQ(Inflate(Table.Stream), TwoEntryPacked(F));
    // No file named as the table plus ".zandorvik-new" is left beside it after success.
    EXPECT_FALSE(PathExists(InDir("map.tbl.zandorvik-new")));
    EXPECT_TRUE(HeldByNobody(InDir("map.tbl")));
}

TEST_F(Win32RebuildTest, ATableAnotherProgramHoldsWithoutSharingStaysAsItWas)
{
    WriteFile(InDir("map.fmb"), TwoEntryContainer("FMB ", F));
    const TBytes Older = Text("the table a running game holds");
    WriteFile(InDir("map.tbl"), Older);
    {
        // A holder with read access and no sharing; the rebuild must be refused rather than change
        // the table.
        TOtherOpener Game(InDir("map.tbl"), GENERIC_READ, 0);
        TRecordingBox Box;
        EXPECT_THROW_MSG(RebuildTable(InDir("map.fmb"), Box, UsableProcessors()), EFCreateError,
                         CreateMessage(InDir("map.tbl"), ERROR_SHARING_VIOLATION));
    }
    // After the holder closes, the table is byte for byte what it was, and no side file remains.
    EXPECT_EQ(ReadFile(InDir("map.tbl")), Older);
    EXPECT_FALSE(PathExists(InDir("map.tbl.zandorvik-new")));
}

TEST_F(Win32RebuildTest, EveryNameOfAHardLinkedTableSeesTheNewTable)
{
    WriteFile(InDir("map.fmb"), TwoEntryContainer("FMB ", F));
    WriteFile(InDir("map.tbl"), Text("an older table"));
    // game.tbl becomes a second name of map.tbl's file.
    ASSERT_TRUE(
        CreateHardLinkW(Utf8ToUtf16(InDir("game.tbl")).c_str(), Utf8ToUtf16(InDir("map.tbl")).c_str(), nullptr));
    TRecordingBox Box;
    EXPECT_EQ(RebuildTable(InDir("map.fmb"), Box, UsableProcessors()), TRebuildOutcome::Succeeded);
    // Both names read the new table, so the rebuild changed the file both names point to; putting
    // another file in map.tbl's place would leave game.tbl with the old text.
    for (const char* Name : {"map.tbl", "game.tbl"})
        EXPECT_EQ(Inflate(SplitTableFile(ReadFile(InDir(Name))).Stream), TwoEntryPacked(F)) << Name;
    EXPECT_FALSE(PathExists(InDir("map.tbl.zandorvik-new")));
}
