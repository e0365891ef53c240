// A timer of a form: while enabled, OnTimer runs on the form's thread every
// Interval milliseconds, from its message loop.
#pragma once

#include "Component.h"

#include <windows.h>

namespace Zandorvik::Toolkit {

class TForm;

class TTimer : public TComponent {
public:
    TTimer(TForm& Owner, unsigned Interval);
    ~TTimer() override;

    bool Enabled() const noexcept { return FEnabled; }
    void SetEnabled(bool Enable);

    TNotifyEvent OnTimer;

private:
    friend class TForm;

    UINT_PTR Id() const noexcept { return reinterpret_cast<UINT_PTR>(this); }

    TForm& FOwner;
    unsigned FInterval;
    bool FEnabled = false;
};

} // namespace Zandorvik::Toolkit
