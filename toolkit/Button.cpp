#include "Button.h"

namespace Zandorvik::Toolkit {

TButton::TButton(TForm& Parent, int Id, const TBounds& Bounds, const std::wstring& Caption)
    : TControl(Parent, {L"Button", Caption, WS_TABSTOP | BS_PUSHBUTTON, 0, Id, Bounds})
{
}

void TButton::Notify(WORD Code)
{
    // A click sent for a disabled button (a default one, say) is no click.
    if (Code == BN_CLICKED && OnClick && Enabled())
        OnClick(*this);
}

} // namespace Zandorvik::Toolkit
