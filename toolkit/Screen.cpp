/*
 * Reads the screen's vertical DPI once, falling back to 96 when the read fails, and scales design
 * pixels by it with MulDiv's rounding.
 */
#include "Screen.h"

#include "DeviceContext.h"

namespace Zandorvik::Toolkit {

namespace {

const int DesignPixelsPerInch = 96;

} // namespace

int PixelsPerInch()
{
    static const int Value = [] {
        const TWindowDC Screen(nullptr);
        const int Read = GetDeviceCaps(Screen.Handle(), LOGPIXELSY);
        return Read > 0 ? Read : DesignPixelsPerInch;
    }();
    return Value;
}

int Scaled(int Pixels)
{
    return MulDiv(Pixels, PixelsPerInch(), DesignPixelsPerInch);
}

} // namespace Zandorvik::Toolkit
