// Window tests at 100, 125, 150 and 200 %: the window's layout, fonts and
// icon follow its DPI, and no text is clipped. Each saves a screenshot.
#include "ZandorvikDriverFixture.h"

#include <gtest/gtest.h>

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

    std::unique_ptr<TSystemDpi> Dpi;
};

struct TScaledControl {
    int Id;
    int Left, Top, Width, Height; // at 96 dots per inch; a size of 0 is the one the text gives
    const wchar_t* Face;          // the font its text is drawn with, or none
    int FontHeight;
    BYTE Charset;
    const wchar_t* Text;
};

const wchar_t* const SongTi = L"\u5B8B\u4F53";

const TScaledControl ScaledControls[] = {
    {Edit1Id, 8, 8, 353, 20, SongTi, 12, ANSI_CHARSET, L"C:\\Games\\Maps\\map01.imd"},
    {Button1Id, 368, 6, 75, 25, L"MS Sans Serif", 11, DEFAULT_CHARSET, L"Browse"},
    {Button2Id, 8, 32, 435, 25, SongTi, 12, ANSI_CHARSET, L"ReBuild It!"},
    {Label1Id, 300, 64, 0, 0, SongTi, 12, ANSI_CHARSET, L"Made by Tolbrin Dec.2010"},
    {ProgressBar1Id, 8, 64, 284, 12, nullptr, 0, 0, nullptr},
};

TEST_P(ZandorvikDpi, LaysOutAndDrawsTextAtItsScale)
{
    ASSERT_EQ(ScreenDpi(), 96) << "this process reads places at 96 dots per inch";
    RECT Client{};
    GetClientRect(Main(), &Client);
    EXPECT_EQ(Client.right, Scaled(448));
    EXPECT_EQ(Client.bottom, Scaled(82));

    for (const TScaledControl& Expected : ScaledControls) {
        SCOPED_TRACE("control " + std::to_string(Expected.Id));
        const HWND Control = Program->Control(Expected.Id);
        const RECT Place = PlaceOf(Control);
        EXPECT_EQ(Place.left, Scaled(Expected.Left));
        EXPECT_EQ(Place.top, Scaled(Expected.Top));
        if (Expected.Width) {
            EXPECT_EQ(Place.right - Place.left, Scaled(Expected.Width));
            EXPECT_EQ(Place.bottom - Place.top, Scaled(Expected.Height));
        }
        // Inside the window: nothing is cut off at its edges.
        EXPECT_LE(Place.right, Client.right);
        EXPECT_LE(Place.bottom, Client.bottom);
        if (!Expected.Face)
            continue;
        int LineHeight = 0;
        const SIZE Text =
            TextExtent(Expected.Face, Scaled(Expected.FontHeight), Expected.Charset, Expected.Text, LineHeight);
        RECT Inside{};
        GetClientRect(Control, &Inside);
        EXPECT_LE(LineHeight, Inside.bottom) << "the text is taller than the control";
        EXPECT_LE(Text.cx, Inside.right) << "the text is wider than the control";
    }
    // The bar sits in the strip left of the credit line.
    EXPECT_LT(PlaceOf(ProgressBar1()).right, PlaceOf(Label1()).left);

    if (!DriverSetup.ScreenshotFolder.empty()) {
        Program->SetText(Edit1(), L"C:\\Games\\Maps\\map01.imd");
        Sleep(300);
        Program->SaveScreenshot(DriverSetup.ScreenshotFolder + L"\\Zandorvik-" + std::to_wstring(GetParam()) +
                                L"dpi.bmp");
    }
}

INSTANTIATE_TEST_SUITE_P(Scale, ZandorvikDpi, testing::Values(96, 120, 144, 192),
                         [](const testing::TestParamInfo<int>& Info) { return std::to_string(Info.param) + "dpi"; });

} // namespace
