// Window tests of the window itself: its layout, typing, the tab order, its
// fixed size, the outcome and failure boxes, and Browse.
#include "ZandorvikDriverFixture.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace ZandorvikGui;

namespace {

TEST_F(ZandorvikWindow, StartsWithEmptyPathAndRebuildDisabled)
{
    ASSERT_EQ(ScreenDpi(), 96) << "the places checked here are those at 96 dots per inch";
    EXPECT_EQ(WindowText(Main()), L"Zandorvik");
    // In client pixels; a size of 0 is the one the text gives.
    struct TPlace {
        LONG Left, Top, Width, Height;
    };
    struct TExpectedControl {
        int Id;
        const wchar_t* Class;
        const wchar_t* Text;
        bool Enabled;
        TPlace Place;
    };
    const TExpectedControl Controls[] = {
        {Edit1Id, L"Edit", L"", true, {8, 8, 353, 20}},
        {Button1Id, L"Button", L"Browse", true, {368, 6, 75, 25}},
        {Button2Id, L"Button", L"ReBuild It!", false, {8, 32, 435, 25}},
        {Label1Id, L"Static", L"Made by Tolbrin Dec.2010", true, {300, 64, 0, 0}},
    };
    for (const TExpectedControl& Expected : Controls) {
        SCOPED_TRACE("control " + std::to_string(Expected.Id));
        const HWND Control = Program->Control(Expected.Id);
        EXPECT_EQ(WindowClass(Control), Expected.Class);
        EXPECT_EQ(WindowText(Control), Expected.Text);
        EXPECT_EQ(IsWindowEnabled(Control) != FALSE, Expected.Enabled);
        EXPECT_TRUE(IsWindowVisible(Control));
        RECT Place{};
        GetWindowRect(Control, &Place);
        MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&Place), 2);
        EXPECT_EQ(Place.left, Expected.Place.Left);
        EXPECT_EQ(Place.top, Expected.Place.Top);
        if (Expected.Place.Width != 0) {
            EXPECT_EQ(Place.right - Place.left, Expected.Place.Width);
        }
        if (Expected.Place.Height != 0) {
            EXPECT_EQ(Place.bottom - Place.top, Expected.Place.Height);
        }
    }
    // The rebuild button is the default one, which Enter in the path box presses.
    EXPECT_EQ(GetWindowLongW(Button1(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(Button2(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

TEST_F(ZandorvikWindow, TypingEnablesRebuildAndDeletingDisablesIt)
{
    Program->ClickInto(Edit1());
    Program->Type(L"x");
    Program->WaitForText(Edit1(), L"x");
    EXPECT_TRUE(IsWindowEnabled(Button2()));

    Program->PressKey(VK_BACK);
    Program->WaitForText(Edit1(), L"");
    EXPECT_FALSE(IsWindowEnabled(Button2()));

    // Any text counts, spaces alone too.
    Program->Type(L"   ");
    Program->WaitForText(Edit1(), L"   ");
    EXPECT_TRUE(IsWindowEnabled(Button2()));
}

TEST_F(ZandorvikWindow, EnterInPathBoxRebuildsAndEscapeDoesNothing)
{
    // With the box empty the rebuild button is disabled, and Enter does
    // nothing. Keys are handled in order: once the x is in the box, so are
    // Enter and Escape; had either run a command, its box would have taken
    // the x.
    Program->ClickInto(Edit1());
    Program->PressKey(VK_RETURN);
    Program->PressKey(VK_ESCAPE);
    Program->Type(L"x");
    Program->WaitForText(Edit1(), L"x");
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_TRUE(Program->Boxes().empty());

    const std::vector<std::wstring> Paths = {Folder / L"map01.imd", Folder / L"font 1.fmb"};
    for (const std::wstring& Path : Paths)
        WriteFile(Path, EmptyFmbContainer().Bytes);
    Program->SetText(Edit1(), PathBoxText(Paths));
    Program->PressKey(VK_ESCAPE);
    Program->PressKey(VK_RETURN);
    const HWND Box = Program->WaitForBox();
    EXPECT_EQ(Program->ReadBox(Box).Text, L"Succeed!");
    for (const std::wstring& Path : Paths)
        ExpectTable(TableOf(Path), EmptyFmbContainer().Packed);
    Program->DismissBox(Box);

    // On another button, Enter presses that one.
    ASSERT_TRUE(Program->WaitForFocus(Edit1())) << "the focus went to " << Describe(Program->Focus());
    Program->PressKey(VK_TAB);
    ASSERT_TRUE(Program->WaitForFocus(Button1())) << "the focus went to " << Describe(Program->Focus());
    Program->PressKey(VK_RETURN);
    const HWND Dialog = Program->WaitForBox();
    EXPECT_NO_THROW(Program->FileNameBox(Dialog)) << "Enter on Browse opened no file-open dialog";
    Program->CancelDialog(Dialog);
}

TEST_F(ZandorvikWindow, TabWalksPathBrowseRebuild)
{
    // With a path in the box the rebuild button can take the focus too.
    Program->SetText(Edit1(), L"map01.imd");
    EXPECT_TRUE(Program->WaitForFocus(Edit1())) << "the focus starts on " << Describe(Program->Focus());
    if (Program->Focus() != Edit1())
        Program->ClickInto(Edit1());
    for (HWND Next : {Button1(), Button2(), Edit1()}) {
        Program->PressKey(VK_TAB);
        ASSERT_TRUE(Program->WaitForFocus(Next))
            << "Tab moved the focus to " << Describe(Program->Focus()) << " instead of " << Describe(Next);
    }
}

TEST_F(ZandorvikWindow, HasFixedSizeAndCannotBeMaximisedOrResized)
{
    ASSERT_EQ(ScreenDpi(), 96) << "the sizes checked here are those at 96 dots per inch";

    const LONG Style = GetWindowLongW(Main(), GWL_STYLE);
    EXPECT_EQ(Style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(Style & WS_MAXIMIZEBOX, 0);
    EXPECT_EQ(Style & WS_THICKFRAME, 0);

    RECT Client{};
    GetClientRect(Main(), &Client);
    EXPECT_EQ(Client.right, 448);
    EXPECT_EQ(Client.bottom, 82);

    RECT Frame{};
    GetWindowRect(Main(), &Frame);
    EXPECT_NEAR((Frame.left + Frame.right) / 2.0, GetSystemMetrics(SM_CXSCREEN) / 2.0, 1.0) << "centred across";
    EXPECT_NEAR((Frame.top + Frame.bottom) / 2.0, GetSystemMetrics(SM_CYSCREEN) / 2.0, 1.0) << "centred down";

    // The border offers no handle to drag.
    const LONG MiddleX = (Frame.left + Frame.right) / 2;
    const LONG MiddleY = (Frame.top + Frame.bottom) / 2;
    const POINT Border[] = {{Frame.left, MiddleY},
                            {Frame.right - 1, MiddleY},
                            {MiddleX, Frame.bottom - 1},
                            {Frame.right - 1, Frame.bottom - 1}};
    for (POINT Point : Border) {
        DWORD_PTR Hit = 0;
        ASSERT_TRUE(SendMessageTimeoutW(Main(), WM_NCHITTEST, 0, MAKELPARAM(Point.x, Point.y), SMTO_NORMAL,
                                        WaitTimeoutMs, &Hit));
        EXPECT_FALSE(Hit >= HTSIZEFIRST && Hit <= HTSIZELAST)
            << "a sizing handle (hit-test code " << Hit << ") at " << Point.x << "," << Point.y;
    }

    POINT ClientOrigin{0, 0};
    ClientToScreen(Main(), &ClientOrigin);
    struct TAttempt {
        const char* Name;
        UINT Message;
        WPARAM WParam;
        LPARAM LParam;
    };
    const TAttempt Attempts[] = {
        {"Maximize from the system menu", WM_SYSCOMMAND, SC_MAXIMIZE, 0},
        {"double-click on the caption", WM_NCLBUTTONDBLCLK, HTCAPTION,
         MAKELPARAM(MiddleX, (Frame.top + ClientOrigin.y) / 2)},
        {"Size from the system menu, then arrow keys", WM_SYSCOMMAND, SC_SIZE, 0},
    };
    for (const TAttempt& Attempt : Attempts) {
        SCOPED_TRACE(Attempt.Name);
        SendAsUserCommand(Attempt.Message, Attempt.WParam, Attempt.LParam);
        RECT After{};
        GetWindowRect(Main(), &After);
        EXPECT_TRUE(EqualRect(&Frame, &After))
            << "the window went from " << Frame.left << "," << Frame.top << " " << Frame.right - Frame.left << "x"
            << Frame.bottom - Frame.top << " to " << After.left << "," << After.top << " " << After.right - After.left
            << "x" << After.bottom - After.top;
        EXPECT_FALSE(IsZoomed(Main()));
        if (!EqualRect(&Frame, &After)) {
            ShowWindowAsync(Main(), SW_RESTORE);
            WaitUntil([&] { return !IsZoomed(Main()); });
            SetWindowPos(Main(), nullptr, Frame.left, Frame.top, Frame.right - Frame.left, Frame.bottom - Frame.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
            WaitUntil([&] {
                GetWindowRect(Main(), &After);
                return EqualRect(&Frame, &After) != FALSE;
            });
        }
    }
}

enum class TFixture { Nothing, Folder, File };

struct TOutcomeCase {
    const char* Name;
    std::wstring FileName; // in the scratch folder, which is the program's current folder
    TFixture Fixture;      // what FileName names
    TBytes Content;
    bool FullPath; // the path box gets the full path, else FileName as it stands
    std::wstring Text;
    std::wstring Caption;
    TBoxIcon Icon;
    std::wstring TableName; // the .tbl the run writes, empty for none
    TBytes Packed;
    bool Quoted = false; // the path box gets the path in double quotes
};

void PrintTo(const TOutcomeCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::vector<TOutcomeCase> OutcomeCases()
{
    const std::wstring Missing = L"File Not Exists!";
    const std::wstring NotAvailable = L"This file is not available!";
    const std::wstring Succeeded = L"Succeed!";
    const TBuiltContainer Imd = ImdContainer();
    const TBuiltContainer Fmb = EmptyFmbContainer();
    return {
        {"MissingFile", L"absent.imd", TFixture::Nothing, {}, true, Missing, L"Error", TBoxIcon::Stop, L"", {}},
        // A folder typed in is taken as a dropped one is: this one holds no container.
        {"Folder",
         L"folder.imd",
         TFixture::Folder,
         {},
         true,
         L"no .imd or .fmb files in this folder",
         L"Error",
         TBoxIcon::Stop,
         L"",
         {}},
        {"SpacesOnly", L"   ", TFixture::Nothing, {}, false, Missing, L"Error", TBoxIcon::Stop, L"", {}},
        {"NeitherKind",
         L"lower.imd",
         TFixture::File,
         {'i', 'm', 'd', ' ', 0, 0, 0, 0},
         true,
         NotAvailable + L"\n\nIt starts with \"imd \", where an IMD container starts with \"IMD \" (upper case, then a "
                        L"space).",
         L"Error",
         TBoxIcon::Stop,
         L"",
         {}},
        {"ImdContainer", L"map01.imd", TFixture::File, Imd.Bytes, true, Succeeded, L"Congratulation",
         TBoxIcon::Information, L"map01.tbl", Imd.Packed},
        {"EmptyFmbByRelativePath", L"font.fmb", TFixture::File, Fmb.Bytes, false, Succeeded, L"Congratulation",
         TBoxIcon::Information, L"font.tbl", Fmb.Packed},
        // A count that packs nothing succeeds as its walk says, with the same box.
        {"CountPackingNothing", L"cut.imd", TFixture::File,
         ZandorvikTest::MakeContainer("IMD ", I, {{Sequence(20, 1), 0}}, 0).Bytes, true, Succeeded, L"Congratulation",
         TBoxIcon::Information, L"cut.tbl", ZandorvikTest::Packed(0, {})},
        // As the shell's "Copy as path" gives it.
        {"QuotedFullPath", L"map 01.imd", TFixture::File, Imd.Bytes, true, Succeeded, L"Congratulation",
         TBoxIcon::Information, L"map 01.tbl", Imd.Packed, true},
        {"QuotedMissingFile",
         L"absent.imd",
         TFixture::Nothing,
         {},
         true,
         Missing,
         L"Error",
         TBoxIcon::Stop,
         L"",
         {},
         true},
        // Only one pair goes: the path then still has quotes, which no file name has.
        {"TwiceQuoted",
         L"\"map01.imd\"",
         TFixture::Nothing,
         {},
         false,
         Missing,
         L"Error",
         TBoxIcon::Stop,
         L"",
         {},
         true},
    };
}

class ZandorvikOutcome : public ZandorvikWindow, public testing::WithParamInterface<TOutcomeCase> {};

TEST_P(ZandorvikOutcome, EndsWithItsBox)
{
    const TOutcomeCase& Case = GetParam();
    const std::wstring Path = Folder / Case.FileName;
    if (Case.Fixture == TFixture::File)
        WriteFile(Path, Case.Content);
    if (Case.Fixture == TFixture::Folder)
        MakeDirectory(Path);
    std::vector<std::wstring> Expected = Folder.Names();
    if (!Case.TableName.empty()) {
        Expected.push_back(Case.TableName);
        std::sort(Expected.begin(), Expected.end());
    }
    const std::wstring Given = Case.FullPath ? Path : Case.FileName;
    const std::wstring Typed = Case.Quoted ? L"\"" + Given + L"\"" : Given;
    Program->SetText(Edit1(), Typed);
    ASSERT_TRUE(IsWindowEnabled(Button2()));

    Program->Click(Button2());
    const HWND Box = Program->WaitForBox();
    const TMessageBoxView View = Program->ReadBox(Box);
    EXPECT_EQ(View.Text, Case.Text);
    EXPECT_EQ(View.Caption, Case.Caption);
    EXPECT_EQ(View.Icon, Case.Icon);
    EXPECT_EQ(View.Buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(View.Owner, HWND(nullptr)) << "the box has an owner window";
    EXPECT_TRUE(IsWindowEnabled(Main())) << "the box disabled the main window";
    // Once the box shows, the run has released everything it opened.
    EXPECT_EQ(Folder.Names(), Expected);
    if (Case.Fixture == TFixture::File) {
        EXPECT_EQ(ReadFile(Path), Case.Content) << "the container changed";
        EXPECT_TRUE(HeldByNobody(Path)) << "the container is still open";
    }
    if (!Case.TableName.empty())
        ExpectTable(Folder / Case.TableName, Case.Packed);

    Program->DismissBox(Box);
    EXPECT_EQ(WindowText(Edit1()), Typed);
    EXPECT_TRUE(IsWindowEnabled(Button2()));
}

INSTANTIATE_TEST_SUITE_P(Rebuild, ZandorvikOutcome, testing::ValuesIn(OutcomeCases()),
                         [](const testing::TestParamInfo<TOutcomeCase>& Info) { return Info.param.Name; });

struct TFailureCase {
    const char* Name;
    std::wstring FileName;
    TBytes Content;
    std::function<std::wstring(const std::wstring& ContainerPath)> Message;
};

void PrintTo(const TFailureCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::vector<TFailureCase> FailureCases()
{
    return {
        // The count promises two entries, the file holds one: the message, then where.
        {"TruncatedContainer", L"short.imd", ShortImdContainer(),
         [](const std::wstring&) { return ShortImdBoxText(); }},
        // A negative count where an entry lies before it: a cut, not a
        // count; no table is written for it.
        {"NegativeCountAfterAnEntry", L"cut.imd",
         ZandorvikTest::MakeContainer("IMD ", I, {{Sequence(20, 1), 0}}, -5).Bytes,
         [](const std::wstring&) {
             return std::wstring(L"Stream read error.\n\nThe count, at offset 80 (0x50), is -5, and a count cannot be "
                                 L"negative: the container looks cut short, its last 4 bytes not being a count.");
         }},
        // The .tbl is the container itself, which the run still holds open.
        {"ContainerNamedLikeItsTable", L"x.tbl", ImdContainer().Bytes,
         [](const std::wstring& Path) {
             return L"Cannot create file \"" + Path + L"\". " +
                    ZandorvikTest::SystemErrorText(ERROR_SHARING_VIOLATION) + L".";
         }},
    };
}

class ZandorvikFailure : public ZandorvikWindow, public testing::WithParamInterface<TFailureCase> {};

TEST_P(ZandorvikFailure, ShowsModalBoxAndWindowStaysUsable)
{
    const TFailureCase& Case = GetParam();
    const std::wstring Path = Folder / Case.FileName;
    WriteFile(Path, Case.Content);
    const std::vector<std::wstring> Before = Folder.Names();
    const std::wstring Message = Case.Message(Path);
    Program->SetText(Edit1(), Path);

    const auto ExpectFailureBox = [&](HWND HadFocus) {
        SCOPED_TRACE("run with the focus on " + Describe(HadFocus));
        const HWND Box = Program->WaitForBox();
        const TMessageBoxView View = Program->ReadBox(Box);
        EXPECT_EQ(View.Text, Message);
        EXPECT_EQ(View.Caption, L"Zandorvik");
        EXPECT_EQ(View.Icon, TBoxIcon::Stop);
        EXPECT_EQ(View.Buttons, std::vector<std::wstring>{L"OK"});
        EXPECT_FALSE(IsWindowEnabled(Main())) << "the main window is enabled under the failure box";
        EXPECT_EQ(ReadFile(Path), Case.Content) << "the container changed";
        EXPECT_TRUE(HeldByNobody(Path)) << "the container is still open";
        EXPECT_EQ(Folder.Names(), Before) << "the failed run left a file";

        Program->DismissBox(Box);
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(Main()) != FALSE; }))
            << "the main window stays disabled after the box";
        EXPECT_TRUE(Program->WaitForFocus(HadFocus)) << "the focus went to " << Describe(Program->Focus());
        EXPECT_EQ(WindowText(Edit1()), Path);
        EXPECT_TRUE(IsWindowEnabled(Button2()));
    };

    // A click gives the button the focus; a second click runs the command again.
    ASSERT_TRUE(IsWindowEnabled(Button2()));
    for (int Click = 0; Click < 2; ++Click) {
        Program->Click(Button2());
        ExpectFailureBox(Button2());
    }

    // Once more, with the focus left in the path box.
    Program->ClickInto(Edit1());
    Program->Command(Button2Id);
    ExpectFailureBox(Edit1());
}

INSTANTIATE_TEST_SUITE_P(Rebuild, ZandorvikFailure, testing::ValuesIn(FailureCases()),
                         [](const testing::TestParamInfo<TFailureCase>& Info) { return Info.param.Name; });

struct TBrowseCase {
    const char* Name;
    std::wstring FileName;             // what is accepted in the dialog
    std::vector<std::wstring> Present; // the files that are there
    std::vector<std::wstring> Shown;   // the files the path box then holds
};

void PrintTo(const TBrowseCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ZandorvikBrowse : public ZandorvikWindow, public testing::WithParamInterface<TBrowseCase> {};

TEST_P(ZandorvikBrowse, AcceptedNamesFillFullPaths)
{
    const TBrowseCase& Case = GetParam();
    const std::wstring Picked = Folder / L"picked";
    MakeDirectory(Picked);
    for (const std::wstring& Name : Case.Present)
        WriteFile(Picked + L"\\" + Name, EmptyFmbContainer().Bytes);
    std::vector<std::wstring> Shown;
    for (const std::wstring& Name : Case.Shown)
        Shown.push_back(Picked + L"\\" + Name);

    Program->Click(Button1());
    const HWND Dialog = Program->WaitForBox();
    EXPECT_EQ(GetWindow(Dialog, GW_OWNER), Main());
    EXPECT_FALSE(IsWindowEnabled(Main())) << "the dialog is not modal";
    EXPECT_EQ(Program->DialogFilters(Dialog),
              (std::vector<std::wstring>{L"Support Files (*.imd, *.fmb)", L"All files (*.*)"}));
    Program->ChooseInDialog(Dialog, Picked, Case.FileName);

    Program->WaitForText(Edit1(), PathBoxText(Shown));
    EXPECT_TRUE(IsWindowEnabled(Button2()));
    EXPECT_TRUE(IsWindowEnabled(Main()));
}

// A name is taken as it stands: it need not exist, and no extension is added
// to it, not even where a container of that name with an extension exists.
// Several names picked at once, as the dialog's name box writes them, come
// in the dialog's order.
INSTANTIATE_TEST_SUITE_P(Dialog, ZandorvikBrowse,
                         testing::Values(TBrowseCase{"ExistingContainer", L"map01.imd", {L"map01.imd"}, {L"map01.imd"}},
                                         TBrowseCase{"NameWithoutExtension", L"map01", {L"map01.imd"}, {L"map01"}},
                                         TBrowseCase{"SeveralNames",
                                                     L"\"map02.imd\" \"font 1.fmb\"",
                                                     {L"map02.imd", L"font 1.fmb"},
                                                     {L"map02.imd", L"font 1.fmb"}}),
                         [](const testing::TestParamInfo<TBrowseCase>& Info) { return Info.param.Name; });

// The dialog opens in the folder of the first path in the box: it shows that
// folder, and a name accepted there without going anywhere is a name in it.
// A relative path is relative to the current folder, which the dialog moves
// to the folder it was last in, as the system's dialog does.
TEST_F(ZandorvikWindow, BrowseOpensInFolderOfFirstPathInBox)
{
    const std::wstring First = Folder / L"first";
    const std::wstring Second = Folder / L"second";
    MakeDirectory(First);
    MakeDirectory(Second);
    struct TStart {
        const char* Name;
        std::wstring Text; // in the path box when Browse is clicked
        std::wstring Folder;
    };
    const TStart Starts[] = {
        {"RelativePath", L"first\\a.imd", First},
        {"OnePath", Second + L"\\absent.imd", Second},
        {"SeveralPaths", PathBoxText({First + L"\\a.imd", Second + L"\\b.imd"}), First},
        {"Folder", Second, Second},
    };
    for (const TStart& Start : Starts) {
        SCOPED_TRACE(Start.Name);
        Program->SetText(Edit1(), Start.Text);
        Program->Click(Button1());
        const HWND Dialog = Program->WaitForBox();
        const std::wstring Name = Start.Folder.substr(Start.Folder.find_last_of(L'\\') + 1);
        std::wstring Shown;
        EXPECT_TRUE(WaitUntil([&] { return (Shown = Program->DialogFolder(Dialog)) == Name; }))
            << "the dialog shows the folder \"" << Utf16ToUtf8(Shown) << "\"";
        Program->AcceptInDialog(Dialog, L"picked.imd");
        Program->WaitForText(Edit1(), Start.Folder + L"\\picked.imd");
    }
}

TEST_F(ZandorvikWindow, CancelledBrowseKeepsTypedPath)
{
    const auto TypeIntoEmptyBox = [&](const std::wstring& Text) {
        Program->SetText(Edit1(), L"");
        Program->ClickInto(Edit1());
        Program->Type(Text);
        Program->WaitForText(Edit1(), Text);
    };
    const auto BrowseAndCancel = [&] {
        Program->Click(Button1());
        const HWND Dialog = Program->WaitForBox();
        const std::wstring Shown = WindowText(Program->FileNameBox(Dialog));
        Program->CancelDialog(Dialog);
        return Shown;
    };

    TypeIntoEmptyBox(L"typed.imd");
    BrowseAndCancel();
    EXPECT_EQ(WindowText(Edit1()), L"typed.imd");
    EXPECT_TRUE(IsWindowEnabled(Button2()));

    const std::wstring Picked = Folder / L"picked";
    MakeDirectory(Picked);
    const std::wstring Chosen = Picked + L"\\map01.imd";
    WriteFile(Chosen, EmptyFmbContainer().Bytes);
    Program->Click(Button1());
    Program->ChooseInDialog(Program->WaitForBox(), Picked, L"map01.imd");
    Program->WaitForText(Edit1(), Chosen);

    TypeIntoEmptyBox(L"again.fmb");
    const std::wstring Remembered = BrowseAndCancel();
    EXPECT_TRUE(Remembered == L"map01.imd" || Remembered == Chosen)
        << "the dialog opened with \"" << Utf16ToUtf8(Remembered) << "\" instead of the name accepted last";
    EXPECT_EQ(WindowText(Edit1()), L"again.fmb");
    EXPECT_TRUE(IsWindowEnabled(Button2()));
}

} // namespace
