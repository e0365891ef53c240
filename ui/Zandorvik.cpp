// The program: the application shell around the main window. A container
// named on the command line (a drop onto the program, "Open with", "Send to")
// goes into the path box.
#include "Application.h"
#include "Failures.h"
#include "Unit1.h"
#include "Utf8.h"

#include <exception>
#include <memory>
#include <string>

#include <shellapi.h>

namespace {

std::wstring FailureBoxText(const std::exception& Failure)
{
    return Zandorvik::Utf8ToWide(Zandorvik::FailureDisplayText(Failure.what()));
}

// The first argument after the program's own name, if there is one.
bool FirstArgument(std::wstring& Argument)
{
    int Count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> Arguments(CommandLineToArgvW(GetCommandLineW(), &Count),
                                                                  &LocalFree);
    if (!Arguments || Count < 2)
        return false;
    Argument = Arguments.get()[1];
    return true;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    using Zandorvik::Toolkit::Application;
    try {
        Application.Initialize(FailureBoxText);
        Application.SetTitle(L"Zandorvik");
        Application.CreateForm(Form1);
        std::wstring Path;
        if (FirstArgument(Path))
            Form1->OpenFile(Path);
        Application.Run();
    } catch (...) {
        Application.HandleException(std::current_exception());
    }
    return 0;
}
