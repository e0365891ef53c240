/*
 * Holds the one application object. Initialize sets up the common controls and COM, and each
 * CreateForm passes through AddForm, which owns the form and marks the first one as main. Run
 * shows the main form and pumps messages until Terminate posts the quit message. Failures that
 * handlers let escape reach HandleException, which shows them in a stop box and returns.
 */
#include "Application.h"

#include "Win32Error.h"

#include <commctrl.h>
#include <objbase.h>

namespace Zandorvik::Toolkit {

TApplication Application;

TApplication::~TApplication()
{
    // The last created first, as each may refer to those before it.
    while (!FForms.empty())
        FForms.pop_back();
    // CoUninitialize balances only a successful CoInitializeEx, so it runs just when Initialize
    // recorded one.
    if (FComInitialized)
        CoUninitialize();
}

void TApplication::Initialize(TFailureText Text)
{
    FFailureText = std::move(Text);
    INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    if (!InitCommonControlsEx(&Controls))
        ThrowLastError("InitCommonControlsEx");
    // Without COM the shell's objects are missing, which the program survives.
    FComInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

void TApplication::SetTitle(const std::wstring& Title)
{
    FTitle = Title;
}

void TApplication::AddForm(std::unique_ptr<TForm> Form)
{
    TForm& Added = *Form;
    // Stored before DoCreate, so a form whose OnCreate raises is still owned and destroyed with
    // the application.
    FForms.push_back(std::move(Form));
    if (!FMain)
        FMain = &Added;
    Added.DoCreate();
}

void TApplication::Run()
{
    if (!FMain)
        return;
    FMain->Show();
    MSG Message;
    // GetMessageW gives 0 on WM_QUIT and -1 on error; both end the loop.
    while (GetMessageW(&Message, nullptr, 0, 0) > 0) {
        if (!IsFormMessage(Message)) {
            TranslateMessage(&Message);
            DispatchMessageW(&Message);
        }
    }
}

void TApplication::Terminate()
{
    PostQuitMessage(0);
}

bool TApplication::IsFormMessage(MSG& Message) const
{
    // A message for any child control is matched by its top-level window, so keyboard navigation
    // works from every control of a form.
    const HWND Root = Message.hwnd ? GetAncestor(Message.hwnd, GA_ROOT) : nullptr;
    for (const auto& Form : FForms) {
        if (Form->Handle() == Root)
            return IsDialogMessageW(Root, &Message) != FALSE;
    }
    return false;
}

void TApplication::HandleException(std::exception_ptr Failure) noexcept
{
    try {
        std::wstring Text;
        try {
            std::rethrow_exception(Failure);
        } catch (const std::exception& Known) {
            Text = FFailureText(Known);
        } catch (...) {
            Text = L"Unknown failure";
        }
        ShowFailureBox(Text);
    } catch (...) {
        // The failure cannot even be shown; carrying on is all that is left.
    }
}

void TApplication::ShowFailureBox(const std::wstring& Text) const
{
    // The focus is read before the box takes it, and given back only if that window still exists.
    const HWND Focus = GetFocus();
    MessageBoxW(FMain ? FMain->Handle() : nullptr, Text.c_str(), FTitle.c_str(), MB_OK | MB_ICONSTOP);
    if (Focus && IsWindow(Focus))
        SetFocus(Focus);
}

} // namespace Zandorvik::Toolkit
