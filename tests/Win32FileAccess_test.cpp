// The Win32 file layer against the system itself: sharing as Windows enforces
// it, what the existence check refuses, names outside any ANSI code page
// through a whole rebuild, and the system's own texts in the file messages.
#include "Failures.h"
#include "FileAccess.h"
#include "RebuildCommand.h"
#include "TableFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

namespace fs = std::filesystem;

// The .tbl as a rebuild that writes it in place takes it: an existing file
// checked and opened with no sharing, then emptied; or a new one.
std::unique_ptr<TFileHandle> CreateTableFile(const std::string& Path)
{
    TExistingTable Old = SystemFiles().OpenTable(Path, {});
    if (!Old.File)
        return SystemFiles().CreateTable(Path);
    Old.File->SetSize(0);
    return std::move(Old.File);
}

// Conversions of the test's own, so that no expectation goes through the
// layer's converter.
std::wstring Wide(const std::string& Utf8)
{
    return fs::u8path(Utf8).wstring();
}

std::string Utf8(const std::wstring& Text)
{
    return fs::path(Text).u8string();
}

// The system's text for an error, untrimmed.
std::string RawSystemText(DWORD Error)
{
    wchar_t Text[1024];
    const DWORD Length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Error,
                                        0, Text, static_cast<DWORD>(std::size(Text)), nullptr);
    EXPECT_NE(Length, 0u) << "no text for error " << Error;
    return Utf8(std::wstring(Text, Length));
}

bool IsTrimmedAway(char Byte)
{
    const unsigned char Value = static_cast<unsigned char>(Byte);
    return Value == '.' || Value == ' ' || Value < 0x20 || Value == 0x7F;
}

// Message must be Prefix followed by the system's text for Error with its
// trailing periods, spaces and line breaks gone, and nothing else.
void ExpectSystemMessage(const std::string& Message, const std::string& Prefix, DWORD Error)
{
    ASSERT_EQ(Message.compare(0, Prefix.size(), Prefix), 0) << Message;
    const std::string Shown = Message.substr(Prefix.size());
    const std::string Raw = RawSystemText(Error);
    ASSERT_FALSE(Shown.empty()) << Message;
    EXPECT_FALSE(IsTrimmedAway(Shown.back())) << Message;
    ASSERT_EQ(Raw.compare(0, Shown.size(), Shown), 0) << "shown: " << Shown << "\nsystem: " << Raw;
    for (char Rest : Raw.substr(Shown.size()))
        EXPECT_TRUE(IsTrimmedAway(Rest)) << "cut from the system's text: " << Raw;
}

std::string CreateMessagePrefix(const std::string& AbsolutePath)
{
    return "Cannot create file \"" + AbsolutePath + "\". ";
}

std::string OpenMessagePrefix(const std::string& AbsolutePath)
{
    return "Cannot open file \"" + AbsolutePath + "\". ";
}

// The message of the failure Action raises; a test failure when it raises none.
template <class TFailure>
std::string FailureOf(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const TFailure& Failure) {
        return Failure.what();
    }
    ADD_FAILURE() << "no failure raised";
    return {};
}

// Another opener of a file, as another program would hold it.
class TOtherOpener : public THandle {
public:
    TOtherOpener(const std::string& Path, DWORD Access, DWORD Share)
        : THandle(CreateFileW(Wide(Path).c_str(), Access, Share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        EXPECT_TRUE(Valid()) << "cannot hold " << Path << ": error " << GetLastError();
    }
};

const TBytes FirstData = Text("first entry's data");
const TBytes SecondData = Text("second");

TBytes TwoEntryContainer(const std::string& Magic, int HeaderLength)
{
    return Container(Magic, Concat({Entry(HeaderLength, FirstData, 1), Entry(HeaderLength, SecondData, 2)}), 2);
}

TBytes TwoEntryPacked(int HeaderLength)
{
    return Packed(2, {Entry(HeaderLength, FirstData, 1), Entry(HeaderLength, SecondData, 2)});
}

// A temporary folder that is also the current directory, so that cases can
// name files relative to it as a user may.
class TWin32Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t Current[MAX_PATH];
        const DWORD Length = GetCurrentDirectoryW(MAX_PATH, Current);
        ASSERT_TRUE(Length > 0 && Length < MAX_PATH);
        SavedDirectory.assign(Current, Length);
        ASSERT_TRUE(SetCurrentDirectoryW(Wide(Dir.Path()).c_str()));
    }
    // Before the folder goes: Windows keeps a current directory from removal.
    void TearDown() override { SetCurrentDirectoryW(SavedDirectory.c_str()); }

    std::string InDir(const std::string& Relative) const { return Dir.Path() + "\\" + Relative; }

    TTempDir Dir;
    std::wstring SavedDirectory;
};

} // namespace

// ---- Sharing -------------------------------------------------------------

// The .tbl is the open container by its own name, or by a second name of the
// same file: the system's sharing holds for the file, whatever it is called.
TEST_F(TWin32Files, TableThatIsTheOpenContainerIsRefusedAndTheContainerLeftIntact)
{
    const TBytes Original = TwoEntryContainer("IMD ", 56);
    WriteFile(InDir("x.tbl"), Original);
    WriteFile(InDir("linked.imd"), Original);
    ASSERT_TRUE(CreateHardLinkW(Wide(InDir("linked.tbl")).c_str(), Wide(InDir("linked.imd")).c_str(), nullptr));

    for (const char* Name : {"x.tbl", "linked.imd"}) {
        const std::string Path = InDir(Name);
        const std::string Table = TableFileName(Path);
        TRecordingBox Box;
        const std::string Message = FailureOf<EFCreateError>([&] { RebuildTable(Path, Box); });
        ExpectSystemMessage(Message, CreateMessagePrefix(Table), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(Box.Shown, 0) << Name;
        EXPECT_EQ(ReadFile(Path), Original) << Name;
        EXPECT_TRUE(HeldByNobody(Path)) << Name;
    }
}

namespace {

struct TOpenerCase {
    const char* Name;
    DWORD Access;
    DWORD Share;
    bool ContainerOpens; // beside this opener; the .tbl never is created beside any
};

class TBesideOtherOpener : public TWin32Files, public ::testing::WithParamInterface<TOpenerCase> {};

} // namespace

TEST_P(TBesideOtherOpener, TableCreateIsRefusedAndTheFileKeptWhole)
{
    const TBytes Original = Text("an older table that must survive");
    WriteFile(InDir("map.tbl"), Original);
    {
        TOtherOpener Other(InDir("map.tbl"), GetParam().Access, GetParam().Share);
        const std::string Message = FailureOf<EFCreateError>([&] { CreateTableFile(InDir("map.tbl")); });
        ExpectSystemMessage(Message, CreateMessagePrefix(InDir("map.tbl")), ERROR_SHARING_VIOLATION);
    }
    EXPECT_EQ(ReadFile(InDir("map.tbl")), Original);
}

TEST_P(TBesideOtherOpener, ContainerOpensExactlyWhenTheOtherSharesReadingAndWeShareItsAccess)
{
    const TBytes Original = TwoEntryContainer("FMB ", 28);
    WriteFile(InDir("map.fmb"), Original);
    TOtherOpener Other(InDir("map.fmb"), GetParam().Access, GetParam().Share);

    if (!GetParam().ContainerOpens) {
        const std::string Message = FailureOf<EFOpenError>([&] { OpenContainerFile(InDir("map.fmb")); });
        ExpectSystemMessage(Message, OpenMessagePrefix(InDir("map.fmb")), ERROR_SHARING_VIOLATION);
        return;
    }
    const std::unique_ptr<TFileHandle> Container = OpenContainerFile(InDir("map.fmb"));
    TBytes Got(Original.size());
    ASSERT_EQ(Container->ReadAt(0, Got.data(), Got.size()), Original.size());
    EXPECT_EQ(Got, Original);

    // What a sharing writer adds is there for the container's reader.
    if (GetParam().Access & GENERIC_WRITE) {
        OVERLAPPED AtEnd{};
        AtEnd.Offset = static_cast<DWORD>(Original.size());
        DWORD Put = 0;
        ASSERT_TRUE(::WriteFile(Other.Get(), "tail", 4, &Put, &AtEnd));
        EXPECT_EQ(Container->Size(), static_cast<std::int64_t>(Original.size() + 4));
    }
}

INSTANTIATE_TEST_SUITE_P(Openers, TBesideOtherOpener,
    ::testing::Values(
        TOpenerCase{"WriterSharingReadAndWrite", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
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

class TFileExists : public TWin32Files, public ::testing::WithParamInterface<TExistsCase> {
protected:
    void SetUp() override
    {
        TWin32Files::SetUp();
        WriteFile(InDir("map01.imd"), Text("IMD "));
        WriteFile(InDir("\xe5\x9c\xb0\xe5\x9b\xbe" "01.imd"), Text("IMD ")); // 地图01.imd
        MakeDirectory(InDir("folder"));
        WriteFile(InDir("folder\\inner.fmb"), Text("FMB "));
        MakeDirectory(InDir("folder.imd"));
    }
};

} // namespace

TEST_P(TFileExists, OnlyAnExistingFileByItsExactNameCounts)
{
    EXPECT_EQ(FileExists(GetParam().Path), GetParam().Exists) << GetParam().Path;
}

// Every refused wildcard would match map01.imd if it reached the search; a
// device is no file even where the search reports one.
INSTANTIATE_TEST_SUITE_P(Paths, TFileExists,
    ::testing::Values(
        TExistsCase{"File", "map01.imd", true},
        TExistsCase{"ChineseName", "\xe5\x9c\xb0\xe5\x9b\xbe" "01.imd", true},
        TExistsCase{"FileInFolder", "folder\\inner.fmb", true},
        TExistsCase{"ForwardSlash", "folder/inner.fmb", true},
        TExistsCase{"ThroughDotDot", "folder\\..\\map01.imd", true},
        TExistsCase{"Missing", "missing.imd", false},
        TExistsCase{"InMissingFolder", "nowhere\\map01.imd", false},
        TExistsCase{"Folder", "folder", false},
        TExistsCase{"FolderNamedAsContainer", "folder.imd", false},
        TExistsCase{"FolderWithSeparator", "folder\\", false},
        TExistsCase{"FolderWithSlash", "folder/", false},
        TExistsCase{"FolderDot", "folder\\.", false},
        TExistsCase{"FileWithSeparator", "map01.imd\\", false},
        TExistsCase{"Star", "map*.imd", false},
        TExistsCase{"Question", "map0?.imd", false},
        TExistsCase{"DosStar", "<.imd", false},
        TExistsCase{"DosQuestion", "map0>.imd", false},
        TExistsCase{"DosDot", "map01\"imd", false},
        TExistsCase{"Empty", "", false},
        TExistsCase{"DeviceNul", "NUL", false},
        TExistsCase{"DeviceCon", "con", false},
        TExistsCase{"DeviceWithExtension", "nul.imd", false},
        TExistsCase{"DeviceNamespace", "\\\\.\\NUL", false},
        TExistsCase{"DeviceNamespaceSlashes", "//./COM1", false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Wide names through a whole rebuild ----------------------------------

namespace {

struct TWideNameCase {
    const char* Name;
    const char* Folder;
    const char* Container;
    const char* Table;
    const char* Magic;
    int HeaderLength;
    bool Relative; // the path as a user may type it, against the current directory
};

class TWideNames : public TWin32Files, public ::testing::WithParamInterface<TWideNameCase> {};

} // namespace

TEST_P(TWideNames, RebuildWritesTheTableBesideTheContainerAndHoldsNothing)
{
    const TWideNameCase& Case = GetParam();
    MakeDirectory(InDir(Case.Folder));
    const std::string Relative = std::string(Case.Folder) + "\\" + Case.Container;
    WriteFile(InDir(Relative), TwoEntryContainer(Case.Magic, Case.HeaderLength));
    TRecordingBox Box;

    EXPECT_EQ(RebuildTable(Case.Relative ? Relative : InDir(Relative), Box), TRebuildOutcome::Succeeded);

    EXPECT_EQ(Box.Shown, 1);
    EXPECT_EQ(Box.Text, "Succeed!");
    const std::string Table = InDir(std::string(Case.Folder) + "\\" + Case.Table);
    ASSERT_TRUE(PathExists(Table));
    const TTableFile Written = SplitTableFile(ReadFile(Table));
    EXPECT_EQ(Written.CompressedLength, Written.Stream.size());
    EXPECT_EQ(Inflate(Written.Stream), TwoEntryPacked(Case.HeaderLength));
    EXPECT_TRUE(HeldByNobody(InDir(Relative)));
    EXPECT_TRUE(HeldByNobody(Table));
}

INSTANTIATE_TEST_SUITE_P(Names, TWideNames,
    ::testing::Values(
        // 数据\地图01.imd
        TWideNameCase{"Chinese", "\xe6\x95\xb0\xe6\x8d\xae", "\xe5\x9c\xb0\xe5\x9b\xbe" "01.imd",
                      "\xe5\x9c\xb0\xe5\x9b\xbe" "01.tbl", "IMD ", 56, false},
        TWideNameCase{"ChineseRelative", "\xe6\x95\xb0\xe6\x8d\xae", "\xe5\x9c\xb0\xe5\x9b\xbe" "01.imd",
                      "\xe5\x9c\xb0\xe5\x9b\xbe" "01.tbl", "IMD ", 56, true},
        // Кириллица\карта.fmb, from no single code page shared with the Chinese name
        TWideNameCase{"Cyrillic", "\xd0\x9a\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0",
                      "\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0.fmb", "\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0.tbl",
                      "FMB ", 28, false},
        // A character beyond 16 bits, two UTF-16 units in the name: maps\🗺.imd
        TWideNameCase{"Supplementary", "maps", "\xf0\x9f\x97\xba.imd", "\xf0\x9f\x97\xba.tbl", "IMD ", 56, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Nothing held after any end of a rebuild -----------------------------

namespace {

struct TEndCase {
    const char* Name;
    const char* Container;
    TBytes Bytes;
};

class TRebuildEnd : public TWin32Files, public ::testing::WithParamInterface<TEndCase> {};

} // namespace

TEST_P(TRebuildEnd, LeavesTheContainerFreeForAnExclusiveOpener)
{
    WriteFile(InDir(GetParam().Container), GetParam().Bytes);
    TRecordingBox Box;
    try {
        RebuildTable(InDir(GetParam().Container), Box);
    } catch (const EFailure&) {
        // The failure itself is other tests' concern; here only what is held afterwards.
    }
    EXPECT_TRUE(HeldByNobody(InDir(GetParam().Container)));
}

INSTANTIATE_TEST_SUITE_P(Ends, TRebuildEnd,
    ::testing::Values(
        TEndCase{"Succeeded", "a.imd", TwoEntryContainer("IMD ", 56)},
        TEndCase{"NotAvailable", "b.imd", Text("imd lower case magic")},
        TEndCase{"ReadError", "c.fmb", Container("FMB ", Entry(28, FirstData, 1), 5)},
        TEndCase{"CreateRefused", "d.tbl", TwoEntryContainer("IMD ", 56)}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- The system's texts in the file messages -----------------------------

namespace {

enum class TOperation { Open, Create };

struct TMessageCase {
    const char* Name;
    TOperation Operation;
    const char* Path;  // as given, relative to the current directory
    const char* Shown; // the absolute path the message names, relative to the folder
    DWORD Error;
};

class TFileMessages : public TWin32Files, public ::testing::WithParamInterface<TMessageCase> {
protected:
    void SetUp() override
    {
        TWin32Files::SetUp();
        MakeDirectory(InDir("folder"));
    }
};

} // namespace

TEST_P(TFileMessages, NameTheAbsolutePathAndTheTrimmedSystemText)
{
    const TMessageCase& Case = GetParam();
    const std::string Message = Case.Operation == TOperation::Open
        ? FailureOf<EFOpenError>([&] { OpenContainerFile(Case.Path); })
        : FailureOf<EFCreateError>([&] { CreateTableFile(Case.Path); });
    const std::string Prefix = (Case.Operation == TOperation::Open ? OpenMessagePrefix : CreateMessagePrefix)(InDir(Case.Shown));
    ExpectSystemMessage(Message, Prefix, Case.Error);
}

INSTANTIATE_TEST_SUITE_P(Failures, TFileMessages,
    ::testing::Values(
        TMessageCase{"OpenMissing", TOperation::Open, "missing.imd", "missing.imd", ERROR_FILE_NOT_FOUND},
        TMessageCase{"OpenMissingThroughDotDot", TOperation::Open, "folder\\..\\missing.imd", "missing.imd",
                     ERROR_FILE_NOT_FOUND},
        TMessageCase{"OpenInMissingFolder", TOperation::Open, "nowhere\\map.imd", "nowhere\\map.imd",
                     ERROR_PATH_NOT_FOUND},
        TMessageCase{"OpenFolder", TOperation::Open, "folder", "folder", ERROR_ACCESS_DENIED},
        TMessageCase{"CreateInMissingFolder", TOperation::Create, "nowhere\\map.tbl", "nowhere\\map.tbl",
                     ERROR_PATH_NOT_FOUND},
        TMessageCase{"CreateOverFolder", TOperation::Create, "folder", "folder", ERROR_ACCESS_DENIED},
        TMessageCase{"CreateWithForbiddenCharacter", TOperation::Create, "bad|name.tbl", "bad|name.tbl",
                     ERROR_INVALID_NAME}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TWin32Files, AbsolutePathResolvesAgainstTheCurrentDirectoryWithoutTouchingTheDisk)
{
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
        EXPECT_EQ(AbsolutePath(Case.Path), Case.Absolute) << Case.Path;
}

// ---- Replacing the table -------------------------------------------------

TEST_F(TWin32Files, ARebuildReplacesTheOldTableAndLeavesNoFileOfItsOwn)
{
    WriteFile(InDir("map.fmb"), TwoEntryContainer("FMB ", 28));
    WriteFile(InDir("map.tbl"), Text("an older table"));
    TRecordingBox Box;
    EXPECT_EQ(RebuildTable(InDir("map.fmb"), Box), TRebuildOutcome::Succeeded);
    const TTableFile Table = SplitTableFile(ReadFile(InDir("map.tbl")));
    EXPECT_EQ(Inflate(Table.Stream), TwoEntryPacked(28));
    EXPECT_FALSE(PathExists(InDir("map.tbl.zandorvik-new")));
    EXPECT_TRUE(HeldByNobody(InDir("map.tbl")));
}

TEST_F(TWin32Files, ATableAnotherProgramHoldsWithoutSharingStaysAsItWas)
{
    WriteFile(InDir("map.fmb"), TwoEntryContainer("FMB ", 28));
    const TBytes Older = Text("the table a running game holds");
    WriteFile(InDir("map.tbl"), Older);
    {
        TOtherOpener Game(InDir("map.tbl"), GENERIC_READ, 0);
        TRecordingBox Box;
        const std::string Message = FailureOf<EFCreateError>([&] { RebuildTable(InDir("map.fmb"), Box); });
        ExpectSystemMessage(Message, CreateMessagePrefix(InDir("map.tbl")), ERROR_SHARING_VIOLATION);
    }
    EXPECT_EQ(ReadFile(InDir("map.tbl")), Older);
    EXPECT_FALSE(PathExists(InDir("map.tbl.zandorvik-new")));
}

TEST_F(TWin32Files, EveryNameOfAHardLinkedTableSeesTheNewTable)
{
    WriteFile(InDir("map.fmb"), TwoEntryContainer("FMB ", 28));
    WriteFile(InDir("map.tbl"), Text("an older table"));
    ASSERT_TRUE(CreateHardLinkW(Wide(InDir("game.tbl")).c_str(), Wide(InDir("map.tbl")).c_str(), nullptr));
    TRecordingBox Box;
    EXPECT_EQ(RebuildTable(InDir("map.fmb"), Box), TRebuildOutcome::Succeeded);
    for (const char* Name : {"map.tbl", "game.tbl"})
        EXPECT_EQ(Inflate(SplitTableFile(ReadFile(InDir(Name))).Stream), TwoEntryPacked(28)) << Name;
    EXPECT_FALSE(PathExists(InDir("map.tbl.zandorvik-new")));
}

// ---- Handles -------------------------------------------------------------

TEST_F(TWin32Files, TransfersUse64BitOffsetsAndReportShortOnes)
{
    WriteFile(InDir("data.bin"), Text("abcdef"));
    const std::unique_ptr<TFileHandle> File = OpenContainerFile(InDir("data.bin"));
    char Got[16] = {};

    EXPECT_EQ(File->ReadAt(4, Got, sizeof Got), 2u);
    EXPECT_EQ(std::string(Got, 2), "ef");
    // An offset cut to 32 bits would read "bcdef" from offset 1.
    EXPECT_EQ(File->ReadAt((std::int64_t(1) << 32) + 1, Got, sizeof Got), 0u);
    EXPECT_EQ(File->ReadAt(-1, Got, sizeof Got), 0u);
    EXPECT_EQ(File->Size(), 6);
    // A container is only read: the system refuses the write.
    EXPECT_EQ(File->WriteAt(0, "x", 1), 0u);
}

TEST_F(TWin32Files, TableCreateEmptiesAnOlderFileAndWritesAtOffsets)
{
    WriteFile(InDir("map.tbl"), TBytes(1000, 0xAB));
    const std::unique_ptr<TFileHandle> Table = CreateTableFile(InDir("map.tbl"));
    EXPECT_EQ(Table->Size(), 0);
    EXPECT_EQ(Table->WriteAt(4, "tail", 4), 4u);
    EXPECT_EQ(Table->WriteAt(0, "head", 4), 4u);
    char Got[8];
    ASSERT_EQ(Table->ReadAt(0, Got, sizeof Got), 8u);
    EXPECT_EQ(std::string(Got, 8), "headtail");
    Table->Close();
    EXPECT_EQ(ReadFile(InDir("map.tbl")), Text("headtail"));
}

TEST_F(TWin32Files, ClosingOrDroppingAHandleReleasesTheFile)
{
    WriteFile(InDir("map.imd"), Text("IMD "));
    const std::function<std::unique_ptr<TFileHandle>()> Openers[] = {
        [&] { return OpenContainerFile(InDir("map.imd")); },
        [&] { return CreateTableFile(InDir("map.tbl")); },
    };
    WriteFile(InDir("map.tbl"), Text("older"));
    for (const auto& Open : Openers) {
        std::unique_ptr<TFileHandle> Closed = Open();
        Closed->Close();
        EXPECT_TRUE(HeldByNobody(InDir("map.imd")) && HeldByNobody(InDir("map.tbl")));
        Open().reset();
        EXPECT_TRUE(HeldByNobody(InDir("map.imd")) && HeldByNobody(InDir("map.tbl")));
    }
}
