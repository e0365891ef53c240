// What the command line asks for.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace Zandorvik {

enum class TCliAction { Rebuild, Check, Help, Version };

struct TCliOptions {
    TCliAction Action = TCliAction::Rebuild;
    bool Recursive = false;
    bool Quiet = false;
    unsigned Jobs = 1;
    std::vector<std::string> Paths;
};

// A command line that cannot be followed; the message names what is wrong.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments after the program's name. Options may come anywhere
// before "--"; "-j" and "--jobs" take the next argument as their count when
// it is a number, else they stand for one job per processor (Processors).
// Help and version win over everything else. EUsageError for an unknown
// option, a bad count or no path.
TCliOptions ParseArguments(const std::vector<std::string>& Arguments, unsigned Processors);

} // namespace Zandorvik
