// The command line as UTF-8 strings, and a console that shows UTF-8 text.
#pragma once

#include <string>
#include <vector>

namespace Zandorvik {

// The program's arguments after its own name, as UTF-8. On Windows they are
// read from the wide command line, so that any file name comes through, and
// the console is switched to UTF-8 output.
std::vector<std::string> StartConsole(int Argc, char** Argv);

} // namespace Zandorvik
