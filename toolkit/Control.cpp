#include "Control.h"

#include "Form.h"
#include "Screen.h"
#include "Win32Error.h"

#include <utility>

namespace Zandorvik::Toolkit {

TControl::TControl(TForm& Parent, const wchar_t* ClassName, const std::wstring& Text, DWORD Style, DWORD ExStyle,
                   int Id, const TBounds& Bounds)
{
    const HWND Created = CreateWindowExW(
        ExStyle, ClassName, Text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | Style, Scaled(Bounds.Left),
        Scaled(Bounds.Top), Scaled(Bounds.Width), Scaled(Bounds.Height), Parent.Handle(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleW(nullptr), nullptr);
    if (!Created)
        ThrowLastError("CreateWindowExW");
    Window.Reset(Created);
    SetWindowLongPtrW(Created, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SendMessageW(Created, WM_SETFONT, reinterpret_cast<WPARAM>(Parent.Font().Handle()), FALSE);
}

TControl::~TControl()
{
    // Notifications sent while the window goes must not reach a control
    // that is half destroyed.
    SetWindowLongPtrW(Handle(), GWLP_USERDATA, 0);
}

std::wstring TControl::Text() const
{
    std::wstring Result(static_cast<std::size_t>(GetWindowTextLengthW(Handle())) + 1, L'\0');
    const int Length = GetWindowTextW(Handle(), Result.data(), static_cast<int>(Result.size()));
    Result.resize(static_cast<std::size_t>(Length));
    return Result;
}

void TControl::SetText(const std::wstring& Text)
{
    if (!SetWindowTextW(Handle(), Text.c_str()))
        ThrowLastError("SetWindowTextW");
    AdjustSize();
}

bool TControl::Enabled() const
{
    return IsWindowEnabled(Handle()) != FALSE;
}

void TControl::SetEnabled(bool Enabled)
{
    EnableWindow(Handle(), Enabled ? TRUE : FALSE);
}

void TControl::SetFont(TFont Font)
{
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font.Handle()), TRUE);
    OwnFont = std::move(Font);
    AdjustSize();
}

HFONT TControl::FontHandle() const noexcept
{
    return reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
}

TControl* TControl::FromHandle(HWND Window) noexcept
{
    return reinterpret_cast<TControl*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
}

void TControl::Notify(WORD) {}

void TControl::AdjustSize() {}

} // namespace Zandorvik::Toolkit
