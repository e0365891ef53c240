// A line of text that sizes itself to its text and font, with its top-left
// corner kept in place.
#pragma once

#include "Control.h"

namespace Zandorvik::Toolkit {

class TLabel : public TControl {
public:
    // Left and Top in pixels at 96 dots per inch.
    TLabel(TForm& Parent, int Id, int Left, int Top);

protected:
    void AdjustSize() override;
};

} // namespace Zandorvik::Toolkit
