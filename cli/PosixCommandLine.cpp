/*
 * Returns the arguments after the program's name; with Argc 0 it returns none.
 */
#include "CommandLine.h"

namespace Zandorvik {

std::vector<std::string> ProgramArguments(int Argc, char** Argv)
{
    return std::vector<std::string>(Argv + (Argc > 0 ? 1 : 0), Argv + Argc);
}

} // namespace Zandorvik
