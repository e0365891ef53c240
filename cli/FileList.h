// Paths given as a list (--files-from): one a line, or with -0 each ending
// with a NUL byte, as "find -print0" writes them. A list is UTF-8 text, on
// Windows too.
#pragma once

#include "CliOptions.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Zandorvik {

// A list that cannot be read, or is not a list of paths; the message says
// which list and why.
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The paths of a list whose bytes are Text: one a line (on Windows a CR
// before the line break dropped), or with NullEnded each ending with a NUL
// byte; the last one may lack its end. A UTF-8 byte-order mark at the start
// is skipped, and empty entries. Name, as --files-from gave it, names the
// list in a failure: a list of lines that holds a NUL byte (most likely one
// that needs -0), or one in UTF-16.
std::vector<std::string> ListedPaths(const std::string& Text, bool NullEnded, const std::string& Name);

// The whole of the list Name ("-": standard input), read to its end.
// EListError with the system's text when it cannot be.
std::string ReadList(const std::string& Name);

// The message of a list Name that cannot be read, Reason being the system's
// text for why.
std::string UnreadableList(const std::string& Name, const std::string& Reason);

// The command line's paths, with the paths of each list in its place among
// them. EListError.
std::vector<std::string> AllPaths(const TCliOptions& Options);

} // namespace Zandorvik
