// A single-line edit box.
#pragma once

#include "Control.h"

namespace Zandorvik::Toolkit {

class TEdit : public TControl {
public:
    TEdit(TForm& Parent, int Id, const TBounds& Bounds);

    // After every change of the text: typed, pasted or set.
    TNotifyEvent OnChange;

    void Notify(WORD Code) override;
};

} // namespace Zandorvik::Toolkit
