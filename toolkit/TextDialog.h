// A modal dialog that shows a long text in a read-only box the user can
// scroll, select and copy (Ctrl+A, Ctrl+C), above an OK button. Enter, Esc,
// OK and the close button end it. It is the system's own dialog, laid out
// in dialog units of the dialog font, so that the system scales it, its
// font included, to whatever DPI it is shown at; on a screen too small for
// it the text box gives up room.
#pragma once

#include <string>

namespace Zandorvik::Toolkit {

class TForm;

// How a text dialog is made.
struct TTextDialogCreation {
    std::wstring Caption;
    // Lines separated by "\n"; the box wraps those longer than its width.
    std::wstring Text;
    // The box's size in average characters and lines of the dialog font.
    int Columns = 72;
    int Lines = 18;
};

class TTextDialog {
public:
    explicit TTextDialog(TTextDialogCreation Creation);

    // Shows the dialog owned by Owner, which stays disabled until it ends,
    // with the focus in the text at its start.
    void ShowModal(const TForm& Owner) const;

private:
    TTextDialogCreation FCreation;
};

} // namespace Zandorvik::Toolkit
