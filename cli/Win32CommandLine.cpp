#include "CommandLine.h"

#include "Utf8.h"

#include <memory>

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

namespace Zandorvik {

// Ignores argc and argv and splits the wide command line again, so arguments keep full Unicode,
// returning each after the program name as UTF-8.
std::vector<std::string> ProgramArguments(int, char**)
{
    int Count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> Wide(CommandLineToArgvW(GetCommandLineW(), &Count), &LocalFree);
    std::vector<std::string> Arguments;
    // Starting at 1 skips the program's own name; a failed split leaves Wide null and the list
    // empty.
    for (int I = 1; Wide && I < Count; ++I)
        Arguments.push_back(WideToUtf8(Wide.get()[I]));
    return Arguments;
}

} // namespace Zandorvik
