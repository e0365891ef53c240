/*
 * Each timer registers with its form for its whole life and sets or kills a system timer on the
 * form's window, identified by the timer's own address.
 */
#include "Timer.h"

#include "Form.h"
#include "Win32Error.h"

namespace Zandorvik::Toolkit {

TTimer::TTimer(TForm& Owner, unsigned Interval) : FOwner(Owner), FInterval(Interval)
{
    FOwner.AddTimer(*this);
}

TTimer::~TTimer()
{
    SetEnabled(false);
    FOwner.RemoveTimer(*this);
}

void TTimer::SetEnabled(bool Enable)
{
    // An unchanged state does nothing, so a timer is never set or killed twice.
    if (Enable == FEnabled)
        return;
    if (Enable) {
        if (!SetTimer(FOwner.Handle(), Id(), FInterval, nullptr))
            ThrowLastError("SetTimer");
    } else {
        KillTimer(FOwner.Handle(), Id());
    }
    FEnabled = Enable;
}

} // namespace Zandorvik::Toolkit
