#include "Label.h"

#include "DeviceContext.h"
#include "Win32Error.h"

namespace Zandorvik::Toolkit {

TLabel::TLabel(TForm& Parent, int Id, int Left, int Top)
    : TControl(Parent, {L"Static", L"", SS_LEFT | SS_NOPREFIX, 0, Id, {Left, Top, 0, 0}})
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
    SetWindowPos(Handle(), nullptr, 0, 0, Extent.cx, Metrics.tmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace Zandorvik::Toolkit
