// The system's progress bar, hidden until it is shown. Its position runs
// from 0 to the maximum it is given.
#pragma once

#include "Control.h"

namespace Zandorvik::Toolkit {

class TProgressBar : public TControl {
public:
    TProgressBar(TForm& Parent, int Id, const TBounds& Bounds, int Maximum);

    void SetPosition(int Position);
    int Position() const;
};

} // namespace Zandorvik::Toolkit
