/*
 * Takes a window's device context on construction and releases it to that same window on
 * destruction.
 */
#include "DeviceContext.h"

#include "Win32Error.h"

namespace Zandorvik::Toolkit {

TWindowDC::TWindowDC(HWND Window) : FWindow(Window), FDC(GetDC(Window))
{
    if (!FDC)
        ThrowLastError("GetDC");
}

TWindowDC::~TWindowDC()
{
    ReleaseDC(FWindow, FDC);
}

} // namespace Zandorvik::Toolkit
