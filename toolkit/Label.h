// A line of text that sizes itself to its text and font. It keeps its
// top-left corner in place while the text ends left of a right edge; a text
// wider than that, as a face that stands in for the one asked for may give,
// ends at the right edge instead and reaches as far left as it needs.
#pragma once

#include "Control.h"

namespace Zandorvik::Toolkit {

class TLabel : public TControl {
public:
    // Left, Top and Right in pixels at 96 dots per inch.
    TLabel(TForm& Parent, int Id, int Left, int Top, int Right);

protected:
    void AdjustSize() override;

private:
    int FRight;
};

} // namespace Zandorvik::Toolkit
