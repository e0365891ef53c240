/*
 * Reads DPI and scales by it. It calls the per-DPI user32 functions where the system exports them
 * and falls back to the older system-wide calls where it does not. Each lookup is done once and
 * kept in a static.
 */
#include "Dpi.h"

#include "DeviceContext.h"
#include "Win32Error.h"

namespace Zandorvik::Toolkit {

namespace {

// A function of user32 that older systems lack, or null.
template <typename TFunction>
TFunction User32Function(const char* Name)
{
    const FARPROC Found = GetProcAddress(GetModuleHandleW(L"user32.dll"), Name);
    return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(Found));
}

using TGetDpiForSystem = UINT(WINAPI*)();
using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using TGetSystemMetricsForDpi = int(WINAPI*)(int, UINT);

} // namespace

int SystemDpi()
{
    static const int Value = [] {
        if (const auto ForSystem = User32Function<TGetDpiForSystem>("GetDpiForSystem"))
            return static_cast<int>(ForSystem());
        const TWindowDC Screen(nullptr);
        const int Read = GetDeviceCaps(Screen.Handle(), LOGPIXELSY);
        // A reading of zero or less falls back to the design DPI.
        return Read > 0 ? Read : DesignDpi;
    }();
    return Value;
}

int WindowDpi(HWND Window)
{
    static const auto ForWindow = User32Function<TGetDpiForWindow>("GetDpiForWindow");
    if (ForWindow) {
        // Zero means the window gave no DPI, so the system DPI is used.
        if (const UINT Dpi = ForWindow(Window))
            return static_cast<int>(Dpi);
    }
    return SystemDpi();
}

int ScaledFor(int Pixels, int Dpi)
{
    // With the design at 96, 10 pixels at 144 dots per inch become MulDiv(10, 144, 96) = 15.
    return MulDiv(Pixels, Dpi, DesignDpi);
}

RECT FrameForClient(int ClientWidth, int ClientHeight, DWORD Style, DWORD ExStyle, int Dpi)
{
    static const auto ForDpi = User32Function<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
    RECT Frame{0, 0, ClientWidth, ClientHeight};
    const BOOL Adjusted = ForDpi ? ForDpi(&Frame, Style, FALSE, ExStyle, static_cast<UINT>(Dpi))
                                 : AdjustWindowRectEx(&Frame, Style, FALSE, ExStyle);
    if (!Adjusted)
        ThrowLastError("AdjustWindowRectEx");
    // Shifting to the origin turns the negative frame margins into a size, so right and bottom
    // become the full window width and height.
    OffsetRect(&Frame, -Frame.left, -Frame.top);
    return Frame;
}

int SystemMetricForDpi(int Index, int Dpi)
{
    static const auto ForDpi = User32Function<TGetSystemMetricsForDpi>("GetSystemMetricsForDpi");
    return ForDpi ? ForDpi(Index, static_cast<UINT>(Dpi)) : GetSystemMetrics(Index);
}

} // namespace Zandorvik::Toolkit
