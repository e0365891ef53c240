// What the command line asks for.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Zandorvik {

enum class TCliAction { Rebuild, Check, List, Help, Version };

// A list of paths to read (--files-from), and where its paths go among those
// of the command line.
struct TPathList {
    // "-" for standard input.
    std::string Name;
    // How many of the command line's paths come before the list's.
    std::size_t At = 0;
};

struct TCliOptions {
    TCliAction Action = TCliAction::Rebuild;
    bool Recursive = false;
    bool Quiet = false;
    bool Verbose = false;
    // With List: JSON Lines, an object a container.
    bool Json = false;
    unsigned Jobs = 1;
    // The processors the program may use, as the front end found them (at
    // least 1): the batch shares them among its jobs' compressors.
    unsigned Processors = 1;
    std::vector<std::string> Paths;
    std::vector<TPathList> Lists;
    // The lists' paths end with NUL bytes rather than line breaks.
    bool NullEnded = false;
    // Whether the progress of a batch is shown whatever standard error is;
    // none: on a terminal, unless quiet.
    std::optional<bool> Progress;
    // Whether a batch that had failures or warnings names each again after
    // its summary whatever standard error is; none: on a terminal.
    std::optional<bool> Repeat;
    // What the command line asked for and was taken otherwise, one line each
    // for standard error.
    std::vector<std::string> Warnings;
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

// Reads the arguments after the program's name, as GNU programs do. Options
// may come anywhere before "--"; short ones may be bundled ("-rq", "-qj4");
// a long one may be shortened to any prefix that names it alone ("--verb"),
// and takes its value after "=" or as the next argument. "-j" and "--jobs"
// take the rest of their bundle, or their "=" value, or else the next
// argument when it is a number, as their count; without one, and with a
// count of 0, they stand for one job per processor (Processors; 0 when the
// system cannot tell), which the options keep for the batch. A count past MaxJobs is taken as MaxJobs, with a
// warning. Help and version win over everything else. EUsageError for an
// unknown or ambiguous option, a value an option does not take or lacks, a
// bad count, --list with --check, --json without --list, --null without
// --files-from, or neither a path nor a list.
TCliOptions ParseArguments(const std::vector<std::string>& Arguments, unsigned Processors);

} // namespace Zandorvik
