// A control on a form: a child window of one of the system's control classes.
// Controls are created in the order of their form's declaration, which makes
// that order the tab order. A control keeps its place and font as designed,
// at 96 dots per inch, and is laid out again whenever its form's DPI changes.
#pragma once

#include "Component.h"
#include "Font.h"
#include "WindowHandle.h"

#include <optional>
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

// How a control's window is made.
struct TControlCreation {
    const wchar_t* ClassName = nullptr;
    std::wstring Text;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int Id = 0;
    TBounds Bounds{};
    bool Visible = true;
};

class TControl : public TComponent {
public:
    ~TControl() override;

    HWND Handle() const noexcept { return FWindow.Get(); }

    std::wstring Text() const;
    void SetText(const std::wstring& NewText);

    bool Enabled() const;
    void SetEnabled(bool Enable);

    bool Visible() const;
    void SetVisible(bool Show);

    // Where the control is now, in its form's client pixels.
    RECT Place() const;
    // A new place as designed, at 96 dots per inch; the control moves there
    // at once, and follows the DPI from there.
    void SetBounds(const TBounds& Bounds);

    // From now on the control draws its text with this font instead of its form's.
    void SetFont(const TFontDescription& Description);

    // The control whose window this is, or none for a window the toolkit did not make.
    static TControl* FromHandle(HWND Window) noexcept;

    // A notification the control sent its form, WM_COMMAND's code.
    virtual void Notify(WORD Code);

protected:
    TControl(TForm& Parent, const TControlCreation& Creation);

    // After the text, the font or the DPI changed.
    virtual void AdjustSize();

    HFONT FontHandle() const noexcept;
    // The place as designed, and the DPI the control is laid out for.
    const TBounds& DesignBounds() const noexcept { return FBounds; }
    int Dpi() const noexcept;

private:
    friend class TForm;

    // Places the control and gives it its font for Dpi; FormFont is the
    // form's font at that DPI.
    void ApplyDpi(int Dpi, HFONT FormFont);

    TForm& FParent;
    TBounds FBounds;
    std::optional<TFontDescription> FFontDescription;
    // Declared before the window, so the window goes first and never draws
    // with a deleted font.
    TFont FOwnFont;
    TWindowHandle FWindow;
};

} // namespace Zandorvik::Toolkit
