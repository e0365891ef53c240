// From the command line's paths to the containers to work on.
#pragma once

#include "ContainerJob.h"
#include "ContainerKind.h"

#include <string>
#include <vector>

namespace Zandorvik {

// Each argument in turn: a folder stands for its containers as
// ContainersOfFolder finds them, directly in it, or with Recursive in its
// whole tree, each subfolder where its name falls; a wildcard pattern
// (Windows) for the files it matches. A folder with none of them is a job
// that fails with NoContainersText (without Recursive, with how many its
// subfolders hold, which Recursive would take); a pattern that matches
// nothing stays as it is, so that its job reports it missing. Any other
// argument is taken as it is. Every job that does work has its table's name.
std::vector<TContainerJob> ExpandPaths(const std::vector<std::string>& Arguments, bool Recursive);

} // namespace Zandorvik
