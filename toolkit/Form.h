// A top-level window of fixed size: single border, system menu and minimize
// box, the button-face colour, centred on the screen when first shown. Each
// kind of form registers a window class of its own, named after the form's
// class. Its controls are members of the derived form, so they go before
// the form's own window does.
#pragma once

#include "Component.h"
#include "Font.h"
#include "WindowHandle.h"

#include <string>

namespace Zandorvik::Toolkit {

class TForm : public TComponent {
public:
    ~TForm() override;

    HWND Handle() const noexcept { return Window.Get(); }

    // The font of every control that has none of its own.
    const TFont& Font() const noexcept { return FormFont; }

    // Shows the form; the first time, centred on the screen.
    void Show();

    // Once the form and its controls exist, before it is first shown.
    TNotifyEvent OnCreate;

protected:
    // ClientWidth and ClientHeight in pixels at 96 dots per inch.
    TForm(const wchar_t* ClassName, const std::wstring& Caption, int ClientWidth, int ClientHeight, TFont Font);

private:
    friend class TApplication;

    void DoCreate();

    static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    LRESULT HandleMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    void RememberFocus();
    void RestoreFocus();

    // Declared before the window, which the font outlives.
    TFont FormFont;
    TWindowHandle Window;
    // The control that had the focus when the form was last deactivated.
    HWND FocusedControl = nullptr;
    bool Shown = false;
};

} // namespace Zandorvik::Toolkit
