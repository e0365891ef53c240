// Window tests of the rebuilds of several containers at once: each runs in
// turn, a failure among them stops none of the others, and the batch ends
// with one summary that names every failed one and each that calls for a
// warning, in a dialog whose text can be selected and copied.
#include "ZandorvikDriverFixture.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace ZandorvikGui;

namespace {

enum class TContent { Container, Truncated, Absent, EmptyFolder };

struct TBatchFile {
    std::wstring Name; // in the scratch folder
    TContent Content;
};

struct TBatchCase {
    const char* Name;
    std::vector<TBatchFile> Files; // given on the command line, in this order
    std::wstring Text;             // of the summary that ends the batch, after its folder's line
};

void PrintTo(const TBatchCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::vector<TBatchCase> BatchCases()
{
    std::vector<TBatchFile> Absent;
    std::wstring Named;
    for (int Index = 1; Index <= 12; ++Index) {
        const std::wstring Name = L"map" + std::to_wstring(Index) + L".imd";
        Absent.push_back({Name, TContent::Absent});
        Named += Name + L": File Not Exists!\n\n";
    }
    return {
        {"FailuresAmongSuccesses",
         {{L"a.imd", TContent::Container},
          {L"absent.imd", TContent::Absent},
          {L"short map.imd", TContent::Truncated},
          {L"b.fmb", TContent::Container}},
         L"absent.imd: File Not Exists!\n\nshort map.imd: " + ShortImdFailure() + L"\n\n2 of 4 succeeded."},
        {"EveryFailureNamed", Absent, Named + L"0 of 12 succeeded."},
        {"EmptyFolderAmongThem",
         {{L"a.imd", TContent::Container}, {L"empty", TContent::EmptyFolder}},
         L"empty: no .imd or .fmb files in this folder\n\n1 of 2 succeeded."},
    };
}

class ZandorvikBatch : public ZandorvikWindow, public testing::WithParamInterface<TBatchCase> {
protected:
    // The program starts in the test, with its arguments.
    void SetUp() override {}
};

TEST_P(ZandorvikBatch, EndsWithOneSummaryNamingEachFailure)
{
    const TBatchCase& Case = GetParam();
    std::vector<std::wstring> Arguments;
    std::vector<std::wstring> Paths;
    for (const TBatchFile& File : Case.Files) {
        const std::wstring Path = Folder / File.Name;
        if (File.Content == TContent::Container)
            WriteFile(Path, ImdContainer().Bytes);
        if (File.Content == TContent::Truncated)
            WriteFile(Path, ShortImdContainer());
        if (File.Content == TContent::EmptyFolder)
            MakeDirectory(Path);
        Paths.push_back(Path);
        Arguments.push_back(L"\"" + Path + L"\"");
    }
    Start(Arguments);
    Program->WaitForText(Edit1(), PathBoxText(Paths));

    Program->Click(Button2());
    const HWND Box = Program->WaitForBox();
    const TMessageBoxView View = Program->ReadBox(Box);
    EXPECT_EQ(View.Text, L"In " + Folder.Path() + L":\n" + Case.Text);
    EXPECT_EQ(View.Caption, L"Zandorvik");
    EXPECT_EQ(View.Buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(View.Owner, Main()) << "the summary is not owned by the main window";
    EXPECT_FALSE(IsWindowEnabled(Main())) << "the main window is enabled under the summary";
    // Every container has been run, and has let go of its files.
    for (std::size_t Index = 0; Index < Paths.size(); ++Index) {
        SCOPED_TRACE(Utf16ToUtf8(Paths[Index]));
        if (Case.Files[Index].Content == TContent::EmptyFolder)
            continue;
        if (Case.Files[Index].Content == TContent::Container)
            ExpectTable(TableOf(Paths[Index]), ImdContainer().Packed);
        else
            EXPECT_FALSE(PathExists(TableOf(Paths[Index])));
        if (Case.Files[Index].Content != TContent::Absent) {
            EXPECT_TRUE(HeldByNobody(Paths[Index])) << "the container is still open";
        }
    }

    Program->DismissBox(Box);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(Main()) != FALSE; })) << "the window stays disabled";
    EXPECT_EQ(WindowText(Edit1()), PathBoxText(Paths));
    EXPECT_TRUE(IsWindowEnabled(Button2()));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ZandorvikBatch, testing::ValuesIn(BatchCases()),
                         [](const testing::TestParamInfo<TBatchCase>& Info) { return Info.param.Name; });

// A folder given on the command line: its containers in the order Explorer
// shows them, f2 before f10; each failure with where the walk met its
// container, a count that packs nothing as a warning. The text is read-only,
// Ctrl+A and Ctrl+C copy all of it, and Enter or Esc close the summary.
class ZandorvikSummary : public ZandorvikWindow {
protected:
    void SetUp() override
    {
        const std::wstring Maps = Folder / L"maps";
        MakeDirectory(Maps);
        std::vector<std::wstring> Listed;
        for (const wchar_t* Name : {L"cut.imd", L"f1.imd", L"f2.imd", L"f3.imd", L"f9.imd", L"f10.imd", L"f11.imd",
                                    L"F20.imd", L"good.fmb"}) {
            const std::wstring Kind = Name;
            if (Kind == L"cut.imd")
                WriteFile(Maps + L"\\" + Kind,
                          ZandorvikTest::MakeContainer("IMD ", I, {{Sequence(20, 1), 0}}, 0).Bytes);
            else if (Kind == L"good.fmb")
                WriteFile(Maps + L"\\" + Kind, EmptyFmbContainer().Bytes);
            else
                WriteFile(Maps + L"\\" + Kind, ShortImdContainer());
            Listed.push_back(Maps + L"\\" + Kind);
        }
        WriteFile(Maps + L"\\notes.txt", Sequence(10, 1));
        Start({Maps});
        Program->WaitForText(Edit1(), PathBoxText(Listed));

        Expected = L"In " + Maps +
                   L":\ncut.imd: warning: its count is 0, so its table holds no entry: the container "
                   L"may have been cut short\n\n";
        for (const wchar_t* Name : {L"f1.imd", L"f2.imd", L"f3.imd", L"f9.imd", L"f10.imd", L"f11.imd", L"F20.imd"})
            Expected += std::wstring(Name) + L": " + ShortImdFailure() + L"\n\n";
        Expected += L"2 of 9 succeeded.";
    }

    // Runs the batch and waits for its summary.
    HWND RunToSummary()
    {
        Program->Click(Button2());
        return Program->WaitForBox();
    }

    void ExpectClosedByKey(HWND Box, WORD Key)
    {
        Program->PressKey(Key);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(Box); })) << "the key did not close the summary";
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(Main()) != FALSE; })) << "the window stays disabled";
    }

    std::wstring Expected;
};

TEST_F(ZandorvikSummary, ListsAllInExplorerOrderAndCopies)
{
    const HWND Box = RunToSummary();
    const TMessageBoxView View = Program->ReadBox(Box);
    EXPECT_EQ(View.Text, Expected);
    ASSERT_TRUE(View.TextBox) << "the summary has no read-only text box";
    EXPECT_TRUE(GetWindowLongW(View.TextBox, GWL_STYLE) & WS_VSCROLL) << "the text cannot be scrolled";
    ASSERT_TRUE(Program->WaitForFocus(View.TextBox))
        << "the text does not have the focus, " << Describe(Program->Focus()) << " has";

    // Typing changes nothing; Ctrl+A and Ctrl+C copy the whole text.
    Program->Type(L"x");
    SetClipboardText(L"before");
    Program->PressWithControl('A');
    Program->PressWithControl('C');
    std::wstring Copied;
    EXPECT_TRUE(WaitUntil([&] { return (Copied = ClipboardText()) != L"before"; })) << "nothing was copied";
    std::wstring Lines;
    for (wchar_t Character : Copied)
        if (Character != L'\r')
            Lines += Character;
    EXPECT_EQ(Lines, Expected);
    EXPECT_EQ(Program->ReadBox(Box).Text, Expected) << "the text changed";
    Program->DismissBox(Box);
}

TEST_F(ZandorvikSummary, EnterAndEscapeCloseIt)
{
    ExpectClosedByKey(RunToSummary(), VK_RETURN);
    EXPECT_TRUE(Program->Boxes().empty()) << "Enter left a box open";
    ExpectClosedByKey(RunToSummary(), VK_ESCAPE);
    EXPECT_TRUE(Program->Boxes().empty()) << "Esc left a box open";
    // The focus is back where it was before the run: on the button clicked.
    EXPECT_TRUE(Program->WaitForFocus(Button2())) << Describe(Program->Focus()) << " has the focus";
}

// A count that packs nothing alone still calls for the summary; every
// container has succeeded.
TEST_F(ZandorvikWindow, WarningAloneEndsWithSummary)
{
    const std::vector<std::wstring> Paths = {Folder / L"a.imd", Folder / L"cut.imd"};
    WriteFile(Paths[0], ImdContainer().Bytes);
    WriteFile(Paths[1], ZandorvikTest::MakeContainer("FMB ", F, {{Sequence(20, 1), 0}}, 0).Bytes);
    Program->SetText(Edit1(), PathBoxText(Paths));
    Program->Click(Button2());
    const HWND Box = Program->WaitForBox();
    EXPECT_EQ(
        Program->ReadBox(Box).Text,
        L"In " + Folder.Path() +
            L":\ncut.imd: warning: its count is 0, so its table holds no entry: the container may have been cut short"
            L"\n\n2 of 2 succeeded.");
    ExpectTable(TableOf(Paths[1]), ZandorvikTest::Packed(0, {}));
    Program->DismissBox(Box);
}

// A folder typed into the path box is taken as a dropped one is: the
// containers of its whole tree, folder by folder in Explorer's order, each
// folder once under its "In FOLDER:" line. The box keeps the folder typed.
TEST_F(ZandorvikWindow, TypedFolderTakesItsWholeTree)
{
    const std::wstring Game = MakeGameFolder(Folder);
    Program->SetText(Edit1(), Game);
    Program->Click(Button2());
    const HWND Box = Program->WaitForBox();
    EXPECT_EQ(Program->ReadBox(Box).Text, GameFolderSummary(Game));
    ExpectTable(Game + L"\\start.tbl", ImdContainer().Packed);
    ExpectTable(Game + L"\\maps2\\m9.tbl", ImdContainer().Packed);
    Program->DismissBox(Box);
    EXPECT_EQ(WindowText(Edit1()), Game);
}

} // namespace
