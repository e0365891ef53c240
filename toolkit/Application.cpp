#include "Application.h"

#include "Win32Error.h"

#include <commctrl.h>

namespace Zandorvik::Toolkit {

TApplication Application;

TApplication::~TApplication()
{
    // The last created first, as each may refer to those before it.
    while (!Forms.empty())
        Forms.pop_back();
}

void TApplication::Initialize(TFailureText Text)
{
    FailureText = std::move(Text);
    INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_STANDARD_CLASSES};
    if (!InitCommonControlsEx(&Controls))
        ThrowLastError("InitCommonControlsEx");
}

void TApplication::SetTitle(const std::wstring& Title)
{
    AppTitle = Title;
}

void TApplication::AddForm(std::unique_ptr<TForm> Form)
{
    TForm& Added = *Form;
    Forms.push_back(std::move(Form));
    if (!Main)
        Main = &Added;
    Added.DoCreate();
}

void TApplication::Run()
{
    if (!Main)
        return;
    Main->Show();
    MSG Message;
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
    const HWND Root = Message.hwnd ? GetAncestor(Message.hwnd, GA_ROOT) : nullptr;
    for (const auto& Form : Forms) {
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
            Text = FailureText(Known);
        } catch (...) {
            Text = L"Unknown failure";
        }
        const HWND Focus = GetFocus();
        MessageBoxW(Main ? Main->Handle() : nullptr, Text.c_str(), AppTitle.c_str(), MB_OK | MB_ICONSTOP);
        if (Focus && IsWindow(Focus))
            SetFocus(Focus);
    } catch (...) {
        // The failure cannot even be shown; carrying on is all that is left.
    }
}

} // namespace Zandorvik::Toolkit
