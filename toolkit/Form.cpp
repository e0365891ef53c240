#include "Form.h"

#include "Application.h"
#include "Control.h"
#include "Screen.h"
#include "Win32Error.h"

#include <exception>
#include <utility>

namespace Zandorvik::Toolkit {

namespace {

const DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD FormExStyle = 0;

// The program's icon is the resource named MAINICON, when it has one.
HICON ProgramIcon(int WidthMetric, int HeightMetric)
{
    const HANDLE Icon = LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, GetSystemMetrics(WidthMetric),
                                   GetSystemMetrics(HeightMetric), LR_SHARED);
    return Icon ? static_cast<HICON>(Icon) : LoadIconW(nullptr, IDI_APPLICATION);
}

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
    Class.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
    Class.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
    Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    Class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    Class.lpszClassName = ClassName;
    if (!RegisterClassExW(&Class))
        ThrowLastError("RegisterClassExW");
}

} // namespace

TForm::TForm(const wchar_t* ClassName, const std::wstring& Caption, int ClientWidth, int ClientHeight, TFont Font)
    : FormFont(std::move(Font))
{
    RegisterFormClass(ClassName, WindowProc);
    RECT Frame{0, 0, Scaled(ClientWidth), Scaled(ClientHeight)};
    if (!AdjustWindowRectEx(&Frame, FormStyle, FALSE, FormExStyle))
        ThrowLastError("AdjustWindowRectEx");
    const HWND Created = CreateWindowExW(FormExStyle, ClassName, Caption.c_str(), FormStyle, CW_USEDEFAULT,
                                         CW_USEDEFAULT, Frame.right - Frame.left, Frame.bottom - Frame.top, nullptr,
                                         nullptr, GetModuleHandleW(nullptr), this);
    if (!Created)
        ThrowLastError("CreateWindowExW");
    Window.Reset(Created);
}

TForm::~TForm()
{
    SetWindowLongPtrW(Handle(), GWLP_USERDATA, 0);
}

void TForm::Show()
{
    if (!Shown) {
        RECT Frame;
        GetWindowRect(Handle(), &Frame);
        const int Width = Frame.right - Frame.left;
        const int Height = Frame.bottom - Frame.top;
        SetWindowPos(Handle(), nullptr, (GetSystemMetrics(SM_CXSCREEN) - Width) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - Height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Shown = true;
    }
    ShowWindow(Handle(), SW_SHOW);
    UpdateWindow(Handle());
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(*this);
}

LRESULT CALLBACK TForm::WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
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
        // IDOK and IDCANCEL from the dialog manager (Enter, Escape) come
        // without a control and mean nothing here.
        const HWND Sender = reinterpret_cast<HWND>(LParam);
        if (Sender && GetParent(Sender) == Window) {
            if (TControl* Control = TControl::FromHandle(Sender))
                Control->Notify(HIWORD(WParam));
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(WParam) == WA_INACTIVE)
            RememberFocus();
        break;
    case WM_SETFOCUS:
        RestoreFocus();
        return 0;
    case WM_SYSCOMMAND:
        // The system carries these out even without a maximize box or a
        // sizing border when they are sent rather than chosen.
        if ((WParam & 0xFFF0) == SC_MAXIMIZE || (WParam & 0xFFF0) == SC_SIZE)
            return 0;
        break;
    case WM_CLOSE:
        // Closing a form hides it; closing the main form ends the program,
        // whose application object then destroys the forms.
        if (Application.MainForm() == this)
            Application.Terminate();
        ShowWindow(Window, SW_HIDE);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Window, Message, WParam, LParam);
}

void TForm::RememberFocus()
{
    const HWND Focus = GetFocus();
    if (Focus && IsChild(Handle(), Focus))
        FocusedControl = Focus;
}

void TForm::RestoreFocus()
{
    HWND Target = FocusedControl;
    if (!Target || !IsWindow(Target) || !IsChild(Handle(), Target) || !IsWindowEnabled(Target) ||
        !IsWindowVisible(Target))
        Target = GetNextDlgTabItem(Handle(), nullptr, FALSE);
    if (Target)
        SetFocus(Target);
}

} // namespace Zandorvik::Toolkit
