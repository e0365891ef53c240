/*
 * Creates a form's window and routes its messages. The constructor registers the class, creates
 * the window with the form as creation data, and lays it out for its monitor's DPI. WindowProc
 * finds the form through the window's user data and hands messages to HandleMessage, which passes
 * commands to controls, ticks to timers, and handles drops, DPI changes, Enter and close requests.
 * Controls and timers register through the friend hooks, and ApplyDpi passes each new DPI and font
 * to them.
 */
#include "Form.h"

#include "Application.h"
#include "Button.h"
#include "Control.h"
#include "Dpi.h"
#include "Timer.h"
#include "Win32Error.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include <shellapi.h>

namespace Zandorvik::Toolkit {

namespace {

// With no sizing border or maximize box the frame keeps the size ApplyDpi gives it; FrameForClient
// gets the same style so that the client area comes out exact.
const DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD FormExStyle = 0;

// The toolkit gives its windows the program's icon resource of this name.
const wchar_t* const IconName = L"MAINICON";

// Each class name is registered once; a later form of the same class finds it through
// GetClassInfoExW and reuses it.
void RegisterFormClass(const wchar_t* ClassName, WNDPROC Procedure)
{
    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    if (GetClassInfoExW(Instance, ClassName, &Class))
        return;
    Class.style = CS_DBLCLKS;
    Class.lpfnWndProc = Procedure;
    Class.hInstance = Instance;
    Class.hIcon = LoadIconW(Instance, IconName);
    Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    Class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    Class.lpszClassName = ClassName;
    if (!RegisterClassExW(&Class))
        ThrowLastError("RegisterClassExW");
}

} // namespace

// The window is made at the default position with no size; ApplyDpi then sizes it for the DPI of
// the monitor it landed on, keeping that position.
TForm::TForm(const TFormCreation& Creation)
    : FFontDescription(Creation.Font), FClientWidth(Creation.ClientWidth), FClientHeight(Creation.ClientHeight),
      FDpi(SystemDpi())
{
    RegisterFormClass(Creation.ClassName, WindowProc);
    const HWND Created =
        CreateWindowExW(FormExStyle, Creation.ClassName, Creation.Caption.c_str(), FormStyle, CW_USEDEFAULT,
                        CW_USEDEFAULT, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!Created)
        ThrowLastError("CreateWindowExW");
    FWindow.Reset(Created);
    RECT Frame;
    GetWindowRect(Created, &Frame);
    ApplyDpi(WindowDpi(Created), Frame.left, Frame.top);
}

// Unbinding first sends any later message for this window to DefWindowProcW rather than to a form
// whose members are being destroyed.
TForm::~TForm()
{
    SetWindowLongPtrW(Handle(), GWLP_USERDATA, 0);
}

void TForm::Show()
{
    if (!FShown) {
        RECT Frame;
        GetWindowRect(Handle(), &Frame);
        const int Width = Frame.right - Frame.left;
        const int Height = Frame.bottom - Frame.top;
        // Centred on the primary screen by frame size: a 400-pixel-wide frame on a 1920-pixel
        // screen gets left 760.
        SetWindowPos(Handle(), nullptr, (GetSystemMetrics(SM_CXSCREEN) - Width) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - Height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        FShown = true;
    }
    ShowWindow(Handle(), SW_SHOW);
    UpdateWindow(Handle());
}

void TForm::Close()
{
    SendMessageW(Handle(), WM_CLOSE, 0, 0);
}

void TForm::SetAcceptFiles(bool Accept)
{
    DragAcceptFiles(Handle(), Accept ? TRUE : FALSE);
}

void TForm::SetDefaultButton(TButton& Button)
{
    // The old default button goes back to a plain push button; TRUE redraws both.
    if (FDefaultButton)
        SendMessageW(FDefaultButton->Handle(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessageW(Button.Handle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    FDefaultButton = &Button;
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(*this);
}

void TForm::AddControl(TControl& Control)
{
    FControls.push_back(&Control);
}

void TForm::RemoveControl(TControl& Control) noexcept
{
    FControls.erase(std::remove(FControls.begin(), FControls.end(), &Control), FControls.end());
}

void TForm::AddTimer(TTimer& Timer)
{
    FTimers.push_back(&Timer);
}

void TForm::RemoveTimer(TTimer& Timer) noexcept
{
    FTimers.erase(std::remove(FTimers.begin(), FTimers.end(), &Timer), FTimers.end());
}

void TForm::ApplyDpi(int Dpi, int Left, int Top)
{
    // The new font stays in a local until every control has switched to it, so no control holds a
    // deleted font.
    TFont Font(FFontDescription, Dpi);
    FBigIcon = TIcon(IconName, SystemMetricForDpi(SM_CXICON, Dpi));
    FSmallIcon = TIcon(IconName, SystemMetricForDpi(SM_CXSMICON, Dpi));
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FBigIcon.Handle()));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FSmallIcon.Handle()));

    // The frame's top-left is 0, 0, so right and bottom are its size: a 400 by 300 client at 144
    // DPI becomes 600 by 450 plus borders.
    const RECT Frame =
        FrameForClient(ScaledFor(FClientWidth, Dpi), ScaledFor(FClientHeight, Dpi), FormStyle, FormExStyle, Dpi);
    SetWindowPos(Handle(), nullptr, Left, Top, Frame.right, Frame.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    // Set before the controls are laid out, so that a control reading the form's DPI gets the new
    // value.
    FDpi = Dpi;
    for (TControl* Control : FControls)
        Control->ApplyDpi(Dpi, Font.Handle());
    // The controls have let go of the old font.
    FFont = std::move(Font);
}

LRESULT CALLBACK TForm::WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    // lpCreateParams is the form passed to CreateWindowExW; messages before WM_NCCREATE find no
    // form and go to DefWindowProcW.
    if (Message == WM_NCCREATE) {
        const auto* Creation = reinterpret_cast<const CREATESTRUCTW*>(LParam);
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Creation->lpCreateParams));
    }
    auto* Form = reinterpret_cast<TForm*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (!Form)
        return DefWindowProcW(Window, Message, WParam, LParam);
    // The system's frames below cannot pass an exception on: every one ends here.
    try {
        return Form->HandleMessage(Window, Message, WParam, LParam);
    } catch (...) {
        Application.HandleException(std::current_exception());
        return 0;
    }
}

LRESULT TForm::HandleMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_COMMAND: {
        // IDCANCEL from the dialog manager (Escape), and IDOK (Enter where
        // there is no default button), come without a control and mean
        // nothing here.
        const HWND Sender = reinterpret_cast<HWND>(LParam);
        // Only the form's own children count, and only those that FromHandle maps to a control.
        if (Sender && GetParent(Sender) == Window) {
            if (TControl* Control = TControl::FromHandle(Sender))
                Control->Notify(HIWORD(WParam));
        }
        return 0;
    }
    case WM_TIMER:
        for (TTimer* Timer : FTimers) {
            // WParam is the timer's id; the first enabled timer with that id and a handler gets
            // the tick.
            if (Timer->Id() == WParam && Timer->Enabled() && Timer->OnTimer) {
                Timer->OnTimer(*Timer);
                break;
            }
        }
        return 0;
    case WM_DROPFILES:
        DropFiles(reinterpret_cast<HANDLE>(WParam));
        return 0;
    case WM_DPICHANGED: {
        const auto* Suggested = reinterpret_cast<const RECT*>(LParam);
        // HIWORD(WParam) is the new DPI; only the suggested top-left is used, and the size comes
        // again from the client size at that DPI.
        ApplyDpi(HIWORD(WParam), Suggested->left, Suggested->top);
        if (OnDpiChanged)
            OnDpiChanged(*this);
        return 0;
    }
    case DM_GETDEFID: {
        // The dialog manager asks when Enter is pressed, and presses the
        // button named if it is enabled: as in a dialog, a button that has
        // the focus is the one.
        const HWND Focus = GetFocus();
        // DLGC_UNDEFPUSHBUTTON marks a focused push button, which then takes the place of the
        // default one.
        if (Focus && GetParent(Focus) == Window && (SendMessageW(Focus, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
            return MAKELRESULT(GetDlgCtrlID(Focus), DC_HASDEFID);
        if (FDefaultButton)
            return MAKELRESULT(GetDlgCtrlID(FDefaultButton->Handle()), DC_HASDEFID);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(WParam) == WA_INACTIVE)
            RememberFocus();
        // Falls through to DefWindowProcW, which on activation gives the window the focus and so
        // brings WM_SETFOCUS.
        break;
    case WM_SETFOCUS:
        RestoreFocus();
        return 0;
    // The low four bits of WParam belong to the system, hence the mask.
    case WM_SYSCOMMAND:
        // The system carries these out even without a maximize box or a
        // sizing border when they are sent rather than chosen.
        if ((WParam & 0xFFF0) == SC_MAXIMIZE || (WParam & 0xFFF0) == SC_SIZE)
            return 0;
        break;
    // Not passing WM_CLOSE on keeps DefWindowProcW from destroying the window.
    case WM_CLOSE: {
        bool CanClose = true;
        if (OnCloseQuery)
            OnCloseQuery(*this, CanClose);
        if (!CanClose)
            return 0;
        // Closing a form hides it; closing the main form ends the program,
        // whose application object then destroys the forms.
        if (Application.MainForm() == this)
            Application.Terminate();
        ShowWindow(Window, SW_HIDE);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(Window, Message, WParam, LParam);
}

void TForm::DropFiles(HANDLE Dropped)
{
    const auto Drop = static_cast<HDROP>(Dropped);
    // The drop is released on every path, the handler's failures included.
    const std::unique_ptr<std::remove_pointer_t<HDROP>, decltype(&DragFinish)> Owned(Drop, &DragFinish);
    std::vector<std::wstring> Files;
    const UINT Count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT Index = 0; Index < Count; ++Index) {
        // The first query gives the length without the NUL, so one is added; the second returns
        // the characters copied, so an 8-character name gets 9 and is cut back to 8.
        std::wstring Name(DragQueryFileW(Drop, Index, nullptr, 0) + 1, L'\0');
        Name.resize(DragQueryFileW(Drop, Index, Name.data(), static_cast<UINT>(Name.size())));
        Files.push_back(std::move(Name));
    }
    if (OnDropFiles && !Files.empty())
        OnDropFiles(*this, Files);
}

void TForm::RememberFocus()
{
    const HWND Focus = GetFocus();
    if (Focus && IsChild(Handle(), Focus))
        FFocusedControl = Focus;
}

void TForm::RestoreFocus()
{
    HWND Target = FFocusedControl;
    // A remembered control that is gone, disabled or hidden gives way to the first control Tab
    // would reach.
    if (!Target || !IsWindow(Target) || !IsChild(Handle(), Target) || !IsWindowEnabled(Target) ||
        !IsWindowVisible(Target))
        Target = GetNextDlgTabItem(Handle(), nullptr, FALSE);
    // With every control disabled the form keeps the focus itself.
    if (Target && IsWindowEnabled(Target))
        SetFocus(Target);
}

} // namespace Zandorvik::Toolkit
