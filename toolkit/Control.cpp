/*
 * Wraps one system child window per control. The constructor creates it at the design bounds
 * scaled to the form's DPI and stores the object in the window's user data, so FromHandle can find
 * it. It then gives the window the form's font and registers it with the form. Later moves, font
 * changes and DPI changes all rescale from the kept 96-DPI bounds and end in AdjustSize, which
 * subclasses override.
 */
#include "Control.h"

#include "Dpi.h"
#include "Form.h"
#include "Win32Error.h"

#include <utility>

namespace Zandorvik::Toolkit {

TControl::TControl(TForm& Parent, const TControlCreation& Creation) : FParent(Parent), FBounds(Creation.Bounds)
{
    const int Dpi = Parent.Dpi();
    const DWORD Shown = Creation.Visible ? WS_VISIBLE : 0;
    // The Id travels as the child window's menu handle, which is how WM_COMMAND names the control
    // to its form.
    const HWND Created = CreateWindowExW(
        Creation.ExStyle, Creation.ClassName, Creation.Text.c_str(),
        WS_CHILD | WS_CLIPSIBLINGS | Shown | Creation.Style, ScaledFor(FBounds.Left, Dpi), ScaledFor(FBounds.Top, Dpi),
        ScaledFor(FBounds.Width, Dpi), ScaledFor(FBounds.Height, Dpi), Parent.Handle(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(Creation.Id)), GetModuleHandleW(nullptr), nullptr);
    // The throw comes before AddControl, so the form never lists a control whose constructor
    // failed.
    if (!Created)
        ThrowLastError("CreateWindowExW");
    FWindow.Reset(Created);
    SetWindowLongPtrW(Created, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SendMessageW(Created, WM_SETFONT, reinterpret_cast<WPARAM>(Parent.FontHandle()), FALSE);
    FParent.AddControl(*this);
}

TControl::~TControl()
{
    // Removed from the form first, so the form cannot reach it during the rest of destruction.
    FParent.RemoveControl(*this);
    // Notifications sent while the window goes must not reach a control
    // that is half destroyed.
    SetWindowLongPtrW(Handle(), GWLP_USERDATA, 0);
}

std::wstring TControl::Text() const
{
    // The reported length may be more than is copied; the extra slot holds the terminator, and the
    // resize keeps only the characters actually copied.
    std::wstring Result(static_cast<std::size_t>(GetWindowTextLengthW(Handle())) + 1, L'\0');
    const int Length = GetWindowTextW(Handle(), Result.data(), static_cast<int>(Result.size()));
    Result.resize(static_cast<std::size_t>(Length));
    return Result;
}

void TControl::SetText(const std::wstring& NewText)
{
    if (!SetWindowTextW(Handle(), NewText.c_str()))
        ThrowLastError("SetWindowTextW");
    AdjustSize();
}

bool TControl::Enabled() const
{
    return IsWindowEnabled(Handle()) != FALSE;
}

void TControl::SetEnabled(bool Enable)
{
    EnableWindow(Handle(), Enable ? TRUE : FALSE);
}

bool TControl::Visible() const
{
    return IsWindowVisible(Handle()) != FALSE;
}

void TControl::SetVisible(bool Show)
{
    // SW_SHOWNA shows the control without activating it.
    ShowWindow(Handle(), Show ? SW_SHOWNA : SW_HIDE);
}

RECT TControl::Place() const
{
    RECT Place{};
    GetWindowRect(Handle(), &Place);
    // The two points are the rectangle's corners, mapped from screen to parent client coordinates.
    MapWindowPoints(nullptr, FParent.Handle(), reinterpret_cast<POINT*>(&Place), 2);
    return Place;
}

void TControl::SetBounds(const TBounds& Bounds)
{
    FBounds = Bounds;
    const int At = Dpi();
    SetWindowPos(Handle(), nullptr, ScaledFor(FBounds.Left, At), ScaledFor(FBounds.Top, At),
                 ScaledFor(FBounds.Width, At), ScaledFor(FBounds.Height, At), SWP_NOZORDER | SWP_NOACTIVATE);
    AdjustSize();
}

void TControl::SetFont(const TFontDescription& Description)
{
    TFont Font(Description, FParent.Dpi());
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font.Handle()), TRUE);
    // The new font is sent before the old one is replaced, so the window never holds a deleted
    // handle.
    FOwnFont = std::move(Font);
    FFontDescription = Description;
    AdjustSize();
}

void TControl::ApplyDpi(int Dpi, HFONT FormFont)
{
    // A control without a font of its own gets an empty TFont and uses the form's font at the new
    // DPI instead.
    TFont Font = FFontDescription ? TFont(*FFontDescription, Dpi) : TFont();
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font.Handle() ? Font.Handle() : FormFont), FALSE);
    FOwnFont = std::move(Font);
    SetWindowPos(Handle(), nullptr, ScaledFor(FBounds.Left, Dpi), ScaledFor(FBounds.Top, Dpi),
                 ScaledFor(FBounds.Width, Dpi), ScaledFor(FBounds.Height, Dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    AdjustSize();
    InvalidateRect(Handle(), nullptr, TRUE);
}

HFONT TControl::FontHandle() const noexcept
{
    return reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
}

int TControl::Dpi() const noexcept
{
    return FParent.Dpi();
}

TControl* TControl::FromHandle(HWND Window) noexcept
{
    return reinterpret_cast<TControl*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
}

void TControl::Notify(WORD) {}

void TControl::AdjustSize() {}

} // namespace Zandorvik::Toolkit
