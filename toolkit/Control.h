// A control on a form: a child window of one of the system's control classes.
// Controls are created in the order of their form's declaration, which makes
// that order the tab order.
#pragma once

#include "Component.h"
#include "Font.h"
#include "WindowHandle.h"

#include <string>

namespace Zandorvik::Toolkit {

class TForm;

// A place in the form's client area, in pixels at 96 dots per inch.
struct TBounds {
    int Left;
    int Top;
    int Width;
    int Height;
};

class TControl : public TComponent {
public:
    ~TControl() override;

    HWND Handle() const noexcept { return Window.Get(); }

    std::wstring Text() const;
    void SetText(const std::wstring& Text);

    bool Enabled() const;
    void SetEnabled(bool Enabled);

    // From now on the control draws its text with Font instead of its form's.
    void SetFont(TFont Font);

    // The control whose window this is, or none for a window the toolkit did not make.
    static TControl* FromHandle(HWND Window) noexcept;

    // A notification the control sent its form, WM_COMMAND's code.
    virtual void Notify(WORD Code);

protected:
    TControl(TForm& Parent, const wchar_t* ClassName, const std::wstring& Text, DWORD Style, DWORD ExStyle, int Id,
             const TBounds& Bounds);

    // After the text or the font changed.
    virtual void AdjustSize();

    HFONT FontHandle() const noexcept;

private:
    // Declared before the window, so the window goes first and never draws
    // with a deleted font.
    TFont OwnFont;
    TWindowHandle Window;
};

} // namespace Zandorvik::Toolkit
