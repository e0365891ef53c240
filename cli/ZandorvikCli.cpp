// zandorvik-cli PATH...: the rebuild command for many containers in one go.
// Each path gets one line, "PATH: TEXT", with the text the window's box would
// show: outcomes of the information kind on standard output, the rest on
// standard error.
#include "CommandLine.h"
#include "Failures.h"
#include "RebuildCommand.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const Usage =
    "Usage: zandorvik-cli [--] PATH...\n"
    "Rebuilds the .tbl file beside each IMD or FMB container PATH, in order.\n"
    "Prints \"PATH: TEXT\" for each: \"Succeed!\" on standard output, anything else\n"
    "on standard error. Exit status: 0 when every path succeeded, 1 when any did\n"
    "not, 2 for a usage error.\n";

void PrintLine(std::FILE* Stream, const std::string& Path, const std::string& Text)
{
    std::fprintf(Stream, "%s: %s\n", Path.c_str(), Text.c_str());
    std::fflush(Stream);
}

// Prints what the window would show in its box.
class TConsoleBox : public Zandorvik::TMessageBox {
public:
    explicit TConsoleBox(const std::string& ContainerPath) : Path(ContainerPath) {}
    void Show(const std::string& Text, const std::string&, Zandorvik::TMessageIcon Icon) override
    {
        PrintLine(Icon == Zandorvik::TMessageIcon::Information ? stdout : stderr, Path, Text);
    }

private:
    const std::string& Path;
};

bool Rebuild(const std::string& Path)
{
    TConsoleBox Box(Path);
    try {
        return Zandorvik::RebuildTable(Path, Box) == Zandorvik::TRebuildOutcome::Succeeded;
    } catch (const std::exception& Failure) {
        PrintLine(stderr, Path, Zandorvik::FailureDisplayText(Failure.what()));
        return false;
    }
}

} // namespace

int main(int Argc, char** Argv)
{
    std::vector<std::string> Paths;
    bool Options = true;
    for (const std::string& Arg : Zandorvik::StartConsole(Argc, Argv)) {
        if (Options && Arg == "--") {
            Options = false;
        } else if (Options && (Arg == "--help" || Arg == "-h")) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (Options && Arg.size() > 1 && Arg[0] == '-') {
            std::fprintf(stderr, "zandorvik-cli: unknown option '%s'\n%s", Arg.c_str(), Usage);
            return 2;
        } else {
            Paths.push_back(Arg);
        }
    }
    if (Paths.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    bool AllSucceeded = true;
    for (const std::string& Path : Paths)
        AllSucceeded = Rebuild(Path) && AllSucceeded;
    return AllSucceeded ? 0 : 1;
}
