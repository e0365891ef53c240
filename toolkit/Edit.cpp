/*
 * Creates the system's single-line edit box with a sunken edge and passes its change notification
 * to OnChange.
 */
#include "Edit.h"

namespace Zandorvik::Toolkit {

TEdit::TEdit(TForm& Parent, int Id, const TBounds& Bounds)
    : TControl(Parent, {L"Edit", L"", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, Id, Bounds})
{
}

void TEdit::Notify(WORD Code)
{
    if (Code == EN_CHANGE && OnChange)
        OnChange(*this);
}

} // namespace Zandorvik::Toolkit
