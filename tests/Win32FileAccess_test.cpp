// The Win32 file layer against the system itself: sharing as Windows enforces
// it, what the existence check refuses, the system's own texts in the file
// messages, absolute paths, and what the handles do.
#include "Failures.h"
#include "FileAccess.h"
#include "TestSupport.h"
#include "Win32Fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

// The .tbl as a rebuild that writes it in place takes it: an existing file
// checked and opened with no sharing, then emptied; or a new one.
std::unique_ptr<TFileHandle> CreateTableFile(const std::string& Path)
{
    // OpenTable yields no File when there is no table, and then a new file is created instead.
    // Either call may be the one the system refuses; the tests only expect EFCreateError naming
    // the path.
    TExistingTable Old = SystemFiles().OpenTable(Path, {});
    if (!Old.File)
        return SystemFiles().CreateTable(Path);
    // Emptying through the handle already held truncates that same file rather than making
    // another; TableCreateEmptiesAnOlderFileAndWritesAtOffsets expects Size 0 right after this.
    Old.File->SetSize(0);
    return std::move(Old.File);
}

class Win32FileAccessTest : public TWin32Fixture {};

} // namespace

// ---- Sharing -------------------------------------------------------------

namespace {

// One other program's open of a file, as CreateFile access and share flags, and whether our
// opening of a container can stand beside it.
struct TOpenerCase {
    const char* Name;
    DWORD Access;
    DWORD Share;
    bool ContainerOpens; // beside this opener; the .tbl never is created beside any
};

class Win32SharingTest : public TWin32Fixture, public ::testing::WithParamInterface<TOpenerCase> {};

} // namespace

TEST_P(Win32SharingTest, TableCreateIsRefusedAndTheFileKeptWhole)
{
    const TBytes Original = Text("an older table that must survive");
    WriteFile(InDir("map.tbl"), Original);
    {
        // Other holds its handle only within this block, so the check of the contents afterwards
        // runs with the file released.
        TOtherOpener Other(InDir("map.tbl"), GetParam().Access, GetParam().Share);
        // The table is opened with no sharing, so every case is refused while the other holds the
        // file, even one that shares read, write and delete.
        EXPECT_THROW_MSG(CreateTableFile(InDir("map.tbl")), EFCreateError,
                         CreateMessage(InDir("map.tbl"), ERROR_SHARING_VIOLATION));
    }
    // Unchanged bytes show the refusal came before SetSize(0) could empty the file.
    EXPECT_EQ(ReadFile(InDir("map.tbl")), Original);
}

TEST_P(Win32SharingTest, ContainerOpensExactlyWhenTheOtherSharesReadingAndWeShareItsAccess)
{
    const TBytes Original = TwoEntryContainer("FMB ", F);
    WriteFile(InDir("map.fmb"), Original);
    // Other stays open to the end of the test, so the write below goes through its handle while
    // Container is open.
    TOtherOpener Other(InDir("map.fmb"), GetParam().Access, GetParam().Share);

    // Cases without FILE_SHARE_READ refuse our reader: WriterSharingWriteOnly and
    // ReaderSharingNothing. WriterSharingReadOnly opening shows that our reader in turn shares
    // writing.
    if (!GetParam().ContainerOpens) {
        EXPECT_THROW_MSG(SystemFiles().OpenForReading(InDir("map.fmb")), EFOpenError,
                         OpenMessage(InDir("map.fmb"), ERROR_SHARING_VIOLATION));
        return;
    }
    const std::unique_ptr<TFileHandle> Container = SystemFiles().OpenForReading(InDir("map.fmb"));
    TBytes Got(Original.size());
    // ReadAt returns the count of bytes read; the whole container must come back in one call.
    ASSERT_EQ(Container->ReadAt(0, Got.data(), Got.size()), Original.size());
    EXPECT_EQ(Got, Original);

    // What a sharing writer adds is there for the container's reader.
    if (GetParam().Access & GENERIC_WRITE) {
        // Value-initialised, so OffsetHigh is 0 and the write lands at byte Original.size(), just
        // past the end.
        OVERLAPPED AtEnd{};
        AtEnd.Offset = static_cast<DWORD>(Original.size());
        DWORD Put = 0;
        ASSERT_TRUE(::WriteFile(Other.Get(), "tail", 4, &Put, &AtEnd));
        // Size reports the grown length, so it is not a length fixed when the container was
        // opened.
        EXPECT_EQ(Container->Size(), static_cast<std::int64_t>(Original.size() + 4));
    }
}

// The name generator takes each case's Name, so a failure shows as .../ReaderSharingNothing rather
// than an index.
INSTANTIATE_TEST_SUITE_P(
    Openers, Win32SharingTest,
    ::testing::Values(TOpenerCase{"WriterSharingReadAndWrite", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
                      TOpenerCase{"ReaderWriterSharingEverything", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
                      TOpenerCase{"WriterSharingReadOnly", GENERIC_WRITE, FILE_SHARE_READ, true},
                      TOpenerCase{"ReaderSharingRead", GENERIC_READ, FILE_SHARE_READ, true},
                      TOpenerCase{"WriterSharingWriteOnly", GENERIC_WRITE, FILE_SHARE_WRITE, false},
                      TOpenerCase{"ReaderSharingNothing", GENERIC_READ, 0, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Existence -----------------------------------------------------------

namespace {

struct TExistsCase {
    const char* Name;
    const char* Path; // relative to the current directory
    bool Exists;
};

// Lays out a file, a file with a non-ASCII name, a folder holding a file, and a folder named like
// a container, for each case to probe.
class Win32FileExistsTest : public TWin32Fixture, public ::testing::WithParamInterface<TExistsCase> {
protected:
    void SetUp() override
    {
        TWin32Fixture::SetUp();
        WriteFile(InDir("map01.imd"), Text("IMD "));
        // The name is split into two literals so that the hex escape ends before "01"; written as
        // one, "\xbe01" would be read as a single longer escape.
        WriteFile(InDir("\xe5\x9c\xb0\xe5\x9b\xbe"
                        "01.imd"),
                  Text("IMD ")); // 地图01.imd
        MakeDirectory(InDir("folder"));
        WriteFile(InDir("folder\\inner.fmb"), Text("FMB "));
        // A folder with a container's extension: the check must refuse it for being a folder,
        // whatever its name.
        MakeDirectory(InDir("folder.imd"));
    }
};

} // namespace

TEST_P(Win32FileExistsTest, OnlyAnExistingFileByItsExactNameCounts)
{
    EXPECT_EQ(SystemFiles().FileExists(GetParam().Path), GetParam().Exists) << GetParam().Path;
}

// Every refused wildcard would match map01.imd if it reached the search; a
// device is no file even where the search reports one.
INSTANTIATE_TEST_SUITE_P(
    Paths, Win32FileExistsTest,
    ::testing::Values(
        TExistsCase{"File", "map01.imd", true},
        TExistsCase{"ChineseName",
                    "\xe5\x9c\xb0\xe5\x9b\xbe"
                    "01.imd",
                    true},
        TExistsCase{"FileInFolder", "folder\\inner.fmb", true}, TExistsCase{"ForwardSlash", "folder/inner.fmb", true},
        TExistsCase{"ThroughDotDot", "folder\\..\\map01.imd", true}, TExistsCase{"Missing", "missing.imd", false},
        TExistsCase{"InMissingFolder", "nowhere\\map01.imd", false}, TExistsCase{"Folder", "folder", false},
        TExistsCase{"FolderNamedAsContainer", "folder.imd", false},
        TExistsCase{"FolderWithSeparator", "folder\\", false}, TExistsCase{"FolderWithSlash", "folder/", false},
        TExistsCase{"FolderDot", "folder\\.", false}, TExistsCase{"FileWithSeparator", "map01.imd\\", false},
        TExistsCase{"Star", "map*.imd", false}, TExistsCase{"Question", "map0?.imd", false},
        TExistsCase{"DosStar", "<.imd", false}, TExistsCase{"DosQuestion", "map0>.imd", false},
        TExistsCase{"DosDot", "map01\"imd", false}, TExistsCase{"Empty", "", false},
        TExistsCase{"DeviceNul", "NUL", false}, TExistsCase{"DeviceCon", "con", false},
        TExistsCase{"DeviceWithExtension", "nul.imd", false}, TExistsCase{"DeviceNamespace", "\\\\.\\NUL", false},
        TExistsCase{"DeviceNamespaceSlashes", "//./COM1", false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- The system's texts in the file messages -----------------------------

namespace {

enum class TOperation { Open, Create };

// One expected failure of opening a container or creating a table, and the message it must carry.
struct TMessageCase {
    const char* Name;
    TOperation Operation;
    const char* Path;  // as given, relative to the current directory
    // For "folder\\..\\missing.imd" this is "missing.imd": the message names the resolved absolute
    // path, not the path as given.
    const char* Shown; // the absolute path the message names, relative to the folder
    DWORD Error;
};

class Win32FileMessagesTest : public TWin32Fixture, public ::testing::WithParamInterface<TMessageCase> {
protected:
    void SetUp() override
    {
        TWin32Fixture::SetUp();
        MakeDirectory(InDir("folder"));
    }
};

} // namespace

TEST_P(Win32FileMessagesTest, NameTheAbsolutePathAndTheTrimmedSystemText)
{
    const TMessageCase& Case = GetParam();
    // Open goes straight to OpenForReading; Create goes through CreateTableFile, which first tries
    // to open an existing table.
    if (Case.Operation == TOperation::Open)
        EXPECT_THROW_MSG(SystemFiles().OpenForReading(Case.Path), EFOpenError,
                         OpenMessage(InDir(Case.Shown), Case.Error));
    else
        EXPECT_THROW_MSG(CreateTableFile(Case.Path), EFCreateError, CreateMessage(InDir(Case.Shown), Case.Error));
}

// A missing file gives ERROR_FILE_NOT_FOUND, a missing folder on the way ERROR_PATH_NOT_FOUND, a
// folder opened as a file ERROR_ACCESS_DENIED, and '|' in a name ERROR_INVALID_NAME.
INSTANTIATE_TEST_SUITE_P(
    Failures, Win32FileMessagesTest,
    ::testing::Values(TMessageCase{"OpenMissing", TOperation::Open, "missing.imd", "missing.imd", ERROR_FILE_NOT_FOUND},
                      TMessageCase{"OpenMissingThroughDotDot", TOperation::Open, "folder\\..\\missing.imd",
                                   "missing.imd", ERROR_FILE_NOT_FOUND},
                      TMessageCase{"OpenInMissingFolder", TOperation::Open, "nowhere\\map.imd", "nowhere\\map.imd",
                                   ERROR_PATH_NOT_FOUND},
                      TMessageCase{"OpenFolder", TOperation::Open, "folder", "folder", ERROR_ACCESS_DENIED},
                      TMessageCase{"CreateInMissingFolder", TOperation::Create, "nowhere\\map.tbl", "nowhere\\map.tbl",
                                   ERROR_PATH_NOT_FOUND},
                      TMessageCase{"CreateOverFolder", TOperation::Create, "folder", "folder", ERROR_ACCESS_DENIED},
                      TMessageCase{"CreateWithForbiddenCharacter", TOperation::Create, "bad|name.tbl", "bad|name.tbl",
                                   ERROR_INVALID_NAME}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Win32FileAccessTest, AbsolutePathResolvesAgainstTheCurrentDirectoryWithoutTouchingTheDisk)
{
    // "nowhere" and the non-ASCII folder never exist, so a right result comes from the text alone;
    // the drive-letter path ignores the current directory and folds "." and "..".
    const struct {
        const char* Path;
        std::string Absolute;
    } Cases[] = {
        {"map.imd", InDir("map.imd")},
        {".\\folder\\..\\map.imd", InDir("map.imd")},
        {"nowhere/map.imd", InDir("nowhere\\map.imd")},
        {"\xe5\x9c\xb0\xe5\x9b\xbe\\01.imd", InDir("\xe5\x9c\xb0\xe5\x9b\xbe\\01.imd")},
        {"C:/data/./pack/../map01.imd", "C:\\data\\map01.imd"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(SystemFiles().AbsolutePath(Case.Path), Case.Absolute) << Case.Path;
}

// ---- Handles -------------------------------------------------------------

TEST_F(Win32FileAccessTest, TransfersUse64BitOffsetsAndReportShortOnes)
{
    WriteFile(InDir("data.bin"), Text("abcdef"));
    const std::unique_ptr<TFileHandle> File = SystemFiles().OpenForReading(InDir("data.bin"));
    char Got[16] = {};

    // Asking for 16 bytes at offset 4 of a 6-byte file reads 2: a short read returns its count,
    // not an error.
    EXPECT_EQ(File->ReadAt(4, Got, sizeof Got), 2u);
    EXPECT_EQ(std::string(Got, 2), "ef");
    // An offset cut to 32 bits would read "bcdef" from offset 1.
    EXPECT_EQ(File->ReadAt((std::int64_t(1) << 32) + 1, Got, sizeof Got), 0u);
    // An offset before the start reads nothing rather than failing.
    EXPECT_EQ(File->ReadAt(-1, Got, sizeof Got), 0u);
    EXPECT_EQ(File->Size(), 6);
    // A container is only read: the system refuses the write.
    EXPECT_EQ(File->WriteAt(0, "x", 1), 0u);
}

TEST_F(Win32FileAccessTest, TableCreateEmptiesAnOlderFileAndWritesAtOffsets)
{
    // 1000 bytes, so that an empty file afterwards can only come from truncation.
    WriteFile(InDir("map.tbl"), TBytes(1000, 0xAB));
    const std::unique_ptr<TFileHandle> Table = CreateTableFile(InDir("map.tbl"));
    EXPECT_EQ(Table->Size(), 0);
    // The tail goes first at offset 4 and the head afterwards at 0, so each write is shown to go
    // to its own offset, not after the last one.
    EXPECT_EQ(Table->WriteAt(4, "tail", 4), 4u);
    EXPECT_EQ(Table->WriteAt(0, "head", 4), 4u);
    char Got[8];
    // The table handle reads back its own writes before Close, so it is open for reading as well
    // as writing.
    ASSERT_EQ(Table->ReadAt(0, Got, sizeof Got), 8u);
    EXPECT_EQ(std::string(Got, 8), "headtail");
    // After Close the bytes are on disk, as a separate reader sees them.
    Table->Close();
    EXPECT_EQ(ReadFile(InDir("map.tbl")), Text("headtail"));
}

TEST_F(Win32FileAccessTest, ClosingOrDroppingAHandleReleasesTheFile)
{
    WriteFile(InDir("map.imd"), Text("IMD "));
    // The lambdas capture by reference and run only in the loop, after map.tbl is written below.
    const std::function<std::unique_ptr<TFileHandle>()> Openers[] = {
        [&] { return SystemFiles().OpenForReading(InDir("map.imd")); },
        [&] { return CreateTableFile(InDir("map.tbl")); },
    };
    // The table opener thus always finds an older file to empty.
    WriteFile(InDir("map.tbl"), Text("older"));
    for (const auto& Open : Openers) {
        std::unique_ptr<TFileHandle> Closed = Open();
        Closed->Close();
        // Both files are checked each time, so a handle left on either fails the case.
        EXPECT_TRUE(HeldByNobody(InDir("map.imd")) && HeldByNobody(InDir("map.tbl")));
        // Dropping the returned handle at once releases it through its destructor, with no Close.
        Open().reset();
        EXPECT_TRUE(HeldByNobody(InDir("map.imd")) && HeldByNobody(InDir("map.tbl")));
    }
}
