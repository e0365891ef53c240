/*
 * Sizes a static text control to its text as measured in its font, or in the system font when it
 * has none. It places the control at its scaled design position, moved left when the text would
 * pass the right edge.
 */
#include "Label.h"

#include "DeviceContext.h"
#include "Dpi.h"
#include "Win32Error.h"

#include <algorithm>

namespace Zandorvik::Toolkit {

TLabel::TLabel(TForm& Parent, int Id, int Left, int Top, int Right)
    : TControl(Parent, {L"Static", L"", SS_LEFT | SS_NOPREFIX, 0, Id, {Left, Top, 0, 0}}), FRight(Right)
{
    AdjustSize();
}

void TLabel::AdjustSize()
{
    const std::wstring Line = Text();
    const TWindowDC DC(Handle());
    const HFONT Font = FontHandle();
    const TSelection Selected(DC.Handle(), Font ? static_cast<HGDIOBJ>(Font) : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW Metrics;
    SIZE Extent;
    if (!GetTextMetricsW(DC.Handle(), &Metrics))
        ThrowLastError("GetTextMetricsW");
    if (!GetTextExtentPoint32W(DC.Handle(), Line.c_str(), static_cast<int>(Line.size()), &Extent))
        ThrowLastError("GetTextExtentPoint32W");
    const int At = Dpi();
    const int Width = static_cast<int>(Extent.cx);
    // At 96 DPI with Left 10 and Right 200, a 100-pixel text starts at 10; a 250-pixel text gives
    // min(10, -50), clamped to 0.
    const int Left = std::max(0, std::min(ScaledFor(DesignBounds().Left, At), ScaledFor(FRight, At) - Width));
    SetWindowPos(Handle(), nullptr, Left, ScaledFor(DesignBounds().Top, At), Width, Metrics.tmHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace Zandorvik::Toolkit
