#include "DeviceContext.h"

#include "Win32Error.h"

namespace Zandorvik::Toolkit {

TWindowDC::TWindowDC(HWND Window) : Window(Window), DC(GetDC(Window))
{
    if (!DC)
        ThrowLastError("GetDC");
}

TWindowDC::~TWindowDC()
{
    ReleaseDC(Window, DC);
}

} // namespace Zandorvik::Toolkit
