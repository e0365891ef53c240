// Scoped use of a device context: a window's DC for measuring, and an object
// selected into a DC for as long as the selection lives.
#pragma once

#include <windows.h>

namespace Zandorvik::Toolkit {

// GetDC on construction, ReleaseDC on destruction. A null window means the screen.
class TWindowDC {
public:
    explicit TWindowDC(HWND Window);
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    ~TWindowDC();

    HDC Handle() const noexcept { return FDC; }

private:
    HWND FWindow;
    HDC FDC;
};

// Selects Object into DC and puts the previous object back on destruction.
class TSelection {
public:
    TSelection(HDC DC, HGDIOBJ Object) noexcept : FDC(DC), FPrevious(SelectObject(DC, Object)) {}
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;
    ~TSelection()
    {
        if (FPrevious)
            SelectObject(FDC, FPrevious);
    }

private:
    HDC FDC;
    HGDIOBJ FPrevious;
};

} // namespace Zandorvik::Toolkit
