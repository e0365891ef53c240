// The program: the application shell around the main window. The containers
// and folders named on the command line (a drop onto the program, "Open
// with", "Send to") go into the path box.
#include "Application.h"
#include "Failures.h"
#include "MessageBox.h"
#include "Unit1.h"
#include "Utf8.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <shellapi.h>

namespace {

// The failure's message as the failure display shows it, and for a walk's
// failure where it met the container, after a blank line, as the batch
// summary tells it.
std::wstring FailureBoxText(const std::exception& Failure)
{
    const auto* Ours = dynamic_cast<const Zandorvik::EFailure*>(&Failure);
    const std::string Detail = Ours && Ours->Place() ? Zandorvik::DescribeWalkPlace(*Ours->Place()) : std::string();
    return Zandorvik::Utf8ToWide(Zandorvik::BoxText(Zandorvik::FailureDisplayText(Failure.what()), Detail));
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
