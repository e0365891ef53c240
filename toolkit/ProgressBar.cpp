/*
 * Wraps the common progress bar: sets its range from 0 to Maximum when it is created, then writes
 * and reads its position by message.
 */
#include "ProgressBar.h"

#include <commctrl.h>

namespace Zandorvik::Toolkit {

TProgressBar::TProgressBar(TForm& Parent, int Id, const TBounds& Bounds, int Maximum)
    : TControl(Parent, {PROGRESS_CLASSW, L"", 0, 0, Id, Bounds, false})
{
    SendMessageW(Handle(), PBM_SETRANGE32, 0, Maximum);
}

void TProgressBar::SetPosition(int Position)
{
    SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(Position), 0);
}

int TProgressBar::Position() const
{
    return static_cast<int>(SendMessageW(Handle(), PBM_GETPOS, 0, 0));
}

} // namespace Zandorvik::Toolkit
