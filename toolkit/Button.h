// A push button. It is never a default button: Enter elsewhere on the form
// does not press it.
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
