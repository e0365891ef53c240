// What the platform does with file names: Windows programs expand their own
// wildcards and compare names without regard to case; POSIX shells expand
// them for the program, and names are bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Zandorvik {

// When the last component of Argument holds "*" or "?" (Windows only): the
// regular files it matches, each as the argument's folder part followed by
// the file's name, sorted by NameBefore (Folders.h). Otherwise none: the argument is
// taken as it is.
std::optional<std::vector<std::string>> ExpandWildcards(const std::string& Argument);

// What every path of one file name shares, whatever links or spellings lead
// to its folder: the folder's identity as a file (device and inode; volume
// serial number and file index) and the name in it, on Windows without
// regard to case. Where the folder cannot be examined, the path made
// absolute stands in for its identity.
std::string FileKey(const std::string& Path);

} // namespace Zandorvik
