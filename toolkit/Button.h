// A push button. Enter presses it while it has the focus, or where its form
// makes it the default button.
#pragma once

#include "Control.h"

namespace Zandorvik::Toolkit {

class TButton : public TControl {
public:
    TButton(TForm& Parent, int Id, const TBounds& Bounds, const std::wstring& Caption);

    // When the button is clicked or pressed.
    TNotifyEvent OnClick;

    void Notify(WORD Code) override;
};

} // namespace Zandorvik::Toolkit
