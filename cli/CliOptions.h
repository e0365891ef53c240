// What the command line asks for.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace Zandorvik {

enum class TCliAction { Rebuild, Check, List, Help, Version };

struct TCliOptions {
    TCliAction Action = TCliAction::Rebuild;
    bool Recursive = false;
    bool Quiet = false;
    bool Verbose = false;
    // With List: JSON Lines, an object a container.
    bool Json = false;
    unsigned Jobs = 1;
    std::vector<std::string> Paths;
};

// A command line that cannot be followed; the message names what is wrong.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most jobs that run at once, for a machine of Processors: twice as many
// as there are processors keeps each busy while others wait for the disk,
// and bounds the memory a batch takes whatever count is asked for.
unsigned MaxJobs(unsigned Processors);

// Reads the arguments after the program's name. Options may come anywhere
// before "--"; short ones may be bundled ("-rq", "-qj4"). "-j" and "--jobs"
// take the rest of their bundle, or else the next argument when it is a
// number, as their count; without one, and with a count of 0, they stand for
// one job per processor (Processors; 0 when the system cannot tell). A count
// past MaxJobs is taken as MaxJobs. Help and version win over everything
// else. EUsageError for an unknown option, a bad count, --json without
// --list, or no path.
TCliOptions ParseArguments(const std::vector<std::string>& Arguments, unsigned Processors);

} // namespace Zandorvik
