// The program: the application shell around the main window. The containers
// and folders named on the command line (a drop onto the program, "Open
// with", "Send to") go into the path box.
#include "Application.h"
#include "Failures.h"
#include "Unit1.h"
#include "Utf8.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <shellapi.h>

namespace {

std::wstring FailureBoxText(const std::exception& Failure)
{
    return Zandorvik::Utf8ToWide(Zandorvik::FailureDisplayText(Failure.what()));
}

// The arguments after the program's own name.
std::vector<std::wstring> Arguments()
{
    int Count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> Given(CommandLineToArgvW(GetCommandLineW(), &Count),
                                                              &LocalFree);
    if (!Given || Count < 2)
        return {};
    return {Given.get() + 1, Given.get() + Count};
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    using Zandorvik::Toolkit::Application;
    try {
        Application.Initialize(FailureBoxText);
        Application.SetTitle(L"Zandorvik");
        Application.CreateForm(Form1);
        const std::vector<std::wstring> Paths = Arguments();
        if (!Paths.empty())
            Form1->OpenFiles(Paths);
        Application.Run();
    } catch (...) {
        Application.HandleException(std::current_exception());
    }
    return 0;
}
