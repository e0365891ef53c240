// Window tests at 100, 125, 150 and 200 %: the window's layout, fonts and
// icon follow its DPI, every text is drawn at its scaled size, and none is
// clipped, whatever face stands in for one the system lacks. Each saves a
// screenshot.
#include "ZandorvikDriverFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ZandorvikGui;

namespace {

// Sets the system DPI that programs started from now on read, and puts the
// previous setting back when the object goes.
class TSystemDpi {
public:
    explicit TSystemDpi(DWORD Dpi)
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &FKey, nullptr) != ERROR_SUCCESS)
            throw EDriverError("cannot open the desktop settings");
        DWORD Size = sizeof FPrevious;
        FHadPrevious = RegQueryValueExW(FKey, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&FPrevious),
                                        &Size) == ERROR_SUCCESS;
        Set(Dpi);
    }
    ~TSystemDpi()
    {
        if (FHadPrevious)
            Set(FPrevious);
        else
            RegDeleteValueW(FKey, L"LogPixels");
        RegCloseKey(FKey);
    }
    TSystemDpi(const TSystemDpi&) = delete;
    TSystemDpi& operator=(const TSystemDpi&) = delete;

private:
    void Set(DWORD Dpi) const
    {
        RegSetValueExW(FKey, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Dpi), sizeof Dpi);
    }

    HKEY FKey = nullptr;
    DWORD FPrevious = 0;
    bool FHadPrevious = false;
};

class ZandorvikDpi : public ZandorvikWindow, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        Dpi = std::make_unique<TSystemDpi>(GetParam());
        ZandorvikWindow::SetUp();
    }
    void TearDown() override
    {
        ZandorvikWindow::TearDown();
        Dpi.reset();
    }

    int Scaled(int Pixels) const { return MulDiv(Pixels, GetParam(), 96); }

    // The control's place in client pixels.
    RECT PlaceOf(HWND Control) const
    {
        RECT Place{};
        GetWindowRect(Control, &Place);
        MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&Place), 2);
        return Place;
    }

    // The whole of Window lies on the screen.
    static void ExpectOnScreen(HWND Window)
    {
        RECT Frame{};
        GetWindowRect(Window, &Frame);
        EXPECT_GE(Frame.left, 0);
        EXPECT_GE(Frame.top, 0);
        EXPECT_LE(Frame.right, GetSystemMetrics(SM_CXSCREEN)) << "wider than the screen";
        EXPECT_LE(Frame.bottom, GetSystemMetrics(SM_CYSCREEN)) << "taller than the screen";
    }

    // Saves a screenshot of Window, named after what it shows and the DPI.
    void SaveShot(HWND Window, const std::wstring& Name) const
    {
        if (!DriverSetup.ScreenshotFolder.empty())
            Program->SaveScreenshot(Window, DriverSetup.ScreenshotFolder + L"\\Zandorvik-" + Name +
                                                std::to_wstring(GetParam()) + L"dpi.bmp");
    }

    std::unique_ptr<TSystemDpi> Dpi;
};

struct TScaledControl {
    int Id;
    int Left, Top, Width, Height; // at 96 dots per inch; a size of 0 is the one the text gives
    int Right;                    // for a text wider than the face it was designed in: where it ends at most
    const wchar_t* Face;          // the font its text is drawn with at 96 dots per inch, or none
    const wchar_t* ScaledFace;    // the one at any other DPI, where it differs
    int FontHeight;
    BYTE Charset;
    const wchar_t* Text;
    int Inset; // how far in from its edges only the text is drawn, at 96 dots per inch; -1: not only the text
};

const wchar_t* const SongTi = L"\u5B8B\u4F53";

// The bitmap face of the window's font has its TrueType twin at scaled DPIs.
const TScaledControl ScaledControls[] = {
    // The path box has its caret beside the text.
    {Edit1Id, 8, 8, 353, 20, 0, SongTi, nullptr, 12, ANSI_CHARSET, L"C:\\Games\\Maps\\map01.imd", -1},
    {Button1Id, 368, 6, 75, 25, 0, L"MS Sans Serif", L"Microsoft Sans Serif", 11, DEFAULT_CHARSET, L"Browse", 3},
    {Button2Id, 8, 32, 435, 25, 0, SongTi, nullptr, 12, ANSI_CHARSET, L"ReBuild It!", 3},
    {Label1Id, 300, 64, 0, 0, 448, SongTi, nullptr, 12, ANSI_CHARSET, L"Made by Tolbrin Dec.2010", 0},
};

TEST_P(ZandorvikDpi, LaysOutAndDrawsTextAtItsScale)
{
    ASSERT_EQ(ScreenDpi(), 96) << "this process reads places at 96 dots per inch";
    RECT Client{};
    GetClientRect(Main(), &Client);
    EXPECT_EQ(Client.right, Scaled(448));
    EXPECT_EQ(Client.bottom, Scaled(82));
    Program->SetText(Edit1(), L"C:\\Games\\Maps\\map01.imd");
    // Long enough for the window to have painted.
    Sleep(300);

    for (const TScaledControl& Expected : ScaledControls) {
        SCOPED_TRACE("control " + std::to_string(Expected.Id));
        const HWND Control = Program->Control(Expected.Id);
        const wchar_t* Face = GetParam() != 96 && Expected.ScaledFace ? Expected.ScaledFace : Expected.Face;
        const TTextMeasure Text = MeasureText(Face, Scaled(Expected.FontHeight), Expected.Charset, Expected.Text);
        // An outline face may round its metrics by a pixel; a bitmap face
        // is made for 96 dots per inch alone.
        EXPECT_NEAR(Text.CharacterHeight, Scaled(Expected.FontHeight), 1)
            << Utf16ToUtf8(Face) << " is drawn at another size than asked";
        if (GetParam() != 96) {
            EXPECT_TRUE(Text.Scalable) << Utf16ToUtf8(Face) << " is a bitmap face, which does not grow";
        }

        const RECT Place = PlaceOf(Control);
        const LONG Left = Expected.Right
                              ? std::min<LONG>(Scaled(Expected.Left), Scaled(Expected.Right) - Text.Extent.cx)
                              : Scaled(Expected.Left);
        EXPECT_EQ(Place.left, Left);
        EXPECT_EQ(Place.top, Scaled(Expected.Top));
        if (Expected.Width) {
            EXPECT_EQ(Place.right - Place.left, Scaled(Expected.Width));
            EXPECT_EQ(Place.bottom - Place.top, Scaled(Expected.Height));
        }
        // Inside the window: nothing is cut off at its edges.
        EXPECT_GE(Place.left, 0);
        EXPECT_LE(Place.right, Client.right);
        EXPECT_LE(Place.bottom, Client.bottom);
        RECT Inside{};
        GetClientRect(Control, &Inside);
        EXPECT_LE(Text.LineHeight, Inside.bottom) << "the text is taller than the control";
        EXPECT_LE(Text.Extent.cx, Inside.right) << "the text is wider than the control";
        // What the screen shows is the whole text in that face: not smaller,
        // not cut off.
        if (Expected.Inset >= 0) {
            const SIZE Shown = ShownInk(Control, Scaled(Expected.Inset));
            EXPECT_NEAR(Shown.cx, Text.Ink.cx, 2) << "the text is shown in another width";
            EXPECT_NEAR(Shown.cy, Text.Ink.cy, 2) << "the text is shown in another height";
        }
    }
    // The bar has the strip left of the credit line: all of it as designed,
    // less where a wider face has moved the line's start.
    const RECT Bar = PlaceOf(ProgressBar1());
    const RECT Credit = PlaceOf(Label1());
    EXPECT_EQ(Bar.left, Scaled(8));
    EXPECT_EQ(Bar.top, Scaled(64));
    EXPECT_EQ(Bar.bottom - Bar.top, Scaled(12));
    if (Credit.left == Scaled(300)) {
        EXPECT_EQ(Bar.right - Bar.left, Scaled(284));
    }
    EXPECT_GT(Bar.right - Bar.left, 0);
    EXPECT_LE(Bar.right + Scaled(7), Credit.left) << "the bar reaches the credit line";

    if (!DriverSetup.ScreenshotFolder.empty()) {
        Program->SaveScreenshot(Main(), DriverSetup.ScreenshotFolder + L"\\Zandorvik-" + std::to_wstring(GetParam()) +
                                            L"dpi.bmp");
    }
}

// The summary that ends a batch with 30 failures, at the window's DPI: it
// fits on the screen, its controls inside it, its font is one that grows and
// is drawn at its scaled size. Its lines are looked at in its screenshot.
TEST_P(ZandorvikDpi, ShowsBatchSummary)
{
    std::vector<std::wstring> Paths = {Folder / L"map00.imd"};
    WriteFile(Paths.front(), ImdContainer().Bytes);
    std::wstring Expected = L"In " + Folder.Path() + L":\n";
    for (int Index = 1; Index <= 30; ++Index) {
        const std::wstring Name = L"map" + std::to_wstring(Index) + L".imd";
        Paths.push_back(Folder / Name);
        WriteFile(Paths.back(), ShortImdContainer());
        Expected += Name + L": " + ShortImdFailure() + L"\n\n";
    }
    Expected += L"1 of 31 succeeded.";
    Program->SetText(Edit1(), PathBoxText(Paths));
    Program->Click(Button2());
    const HWND Box = Program->WaitForBox();
    const TMessageBoxView View = Program->ReadBox(Box);
    EXPECT_EQ(View.Text, Expected);
    Sleep(300);

    ExpectOnScreen(Box);
    RECT Client{};
    GetClientRect(Box, &Client);
    const HWND Ok = GetDlgItem(Box, IDOK);
    ASSERT_TRUE(Ok);
    for (HWND Control : {View.TextBox, Ok}) {
        RECT Place{};
        GetWindowRect(Control, &Place);
        MapWindowPoints(nullptr, Box, reinterpret_cast<POINT*>(&Place), 2);
        EXPECT_GE(Place.left, 0) << Describe(Control);
        EXPECT_GE(Place.top, 0) << Describe(Control);
        EXPECT_LE(Place.right, Client.right) << Describe(Control);
        EXPECT_LE(Place.bottom, Client.bottom) << Describe(Control);
    }
    // The shell's dialog font at 8 points.
    const TTextMeasure Text = MeasureText(L"MS Shell Dlg 2", MulDiv(8, GetParam(), 72), DEFAULT_CHARSET, L"OK");
    EXPECT_TRUE(Text.Scalable) << "the dialog font is a bitmap face, which does not grow";
    const SIZE Shown = ShownInk(Ok, Scaled(3));
    EXPECT_NEAR(Shown.cx, Text.Ink.cx, 2) << "OK is shown in another width";
    EXPECT_NEAR(Shown.cy, Text.Ink.cy, 2) << "OK is shown in another height";

    SaveShot(Box, L"batch-summary-");
    Program->DismissBox(Box);
}

// The box of one broken container: the exact message, then after a blank
// line where the walk met the container; it fits on the screen at the
// window's DPI. Its lines are looked at in its screenshot.
TEST_P(ZandorvikDpi, ShowsOneContainersPlaceInItsBox)
{
    const std::wstring Path = Folder / L"short.imd";
    WriteFile(Path, ShortImdContainer());
    Program->SetText(Edit1(), Path);
    Program->Click(Button2());
    const HWND Box = Program->WaitForBox();
    const TMessageBoxView View = Program->ReadBox(Box);
    EXPECT_EQ(View.Text, ShortImdBoxText());
    EXPECT_EQ(View.Caption, L"Zandorvik");
    EXPECT_EQ(View.Buttons, std::vector<std::wstring>{L"OK"});
    Sleep(300);
    ExpectOnScreen(Box);
    SaveShot(Box, L"place-box-");
    Program->DismissBox(Box);
}

// A folder typed into the path box runs the containers of its tree; the
// summary names each folder once. Looked at in its screenshot.
TEST_P(ZandorvikDpi, ShowsTypedFoldersRun)
{
    const std::wstring Game = MakeGameFolder(Folder);
    Program->SetText(Edit1(), Game);
    Program->Click(Button2());
    const HWND Box = Program->WaitForBox();
    EXPECT_EQ(Program->ReadBox(Box).Text, GameFolderSummary(Game));
    Sleep(300);
    SaveShot(Box, L"typed-folder-");
    Program->DismissBox(Box);
}

INSTANTIATE_TEST_SUITE_P(Scale, ZandorvikDpi, testing::Values(96, 120, 144, 192),
                         [](const testing::TestParamInfo<int>& Info) { return std::to_string(Info.param) + "dpi"; });

} // namespace
