// The program's arguments as UTF-8 strings.
#pragma once

#include <string>
#include <vector>

namespace Zandorvik {

// The arguments after the program's own name, as UTF-8. On Windows they are
// read from the wide command line, so that any file name comes through.
std::vector<std::string> ProgramArguments(int Argc, char** Argv);

} // namespace Zandorvik
