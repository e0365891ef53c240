// The program: the application shell around the main window.
#include "Application.h"
#include "Failures.h"
#include "Unit1.h"
#include "Utf8.h"

#include <exception>
#include <string>

namespace {

std::wstring FailureBoxText(const std::exception& Failure)
{
    return Zandorvik::Utf8ToWide(Zandorvik::FailureDisplayText(Failure.what()));
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    using Zandorvik::Toolkit::Application;
    try {
        Application.Initialize(FailureBoxText);
        Application.SetTitle(L"Zandorvik");
        Application.CreateForm(Form1);
        Application.Run();
    } catch (...) {
        Application.HandleException(std::current_exception());
    }
    return 0;
}
