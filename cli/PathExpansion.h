// From the command line's paths to the containers to work on.
#pragma once

#include "ContainerKind.h"

#include <string>
#include <vector>

namespace Zandorvik {

struct TContainerJob {
    // As the user named it, or as found in a folder the user named.
    std::string Path;
    // When not empty, the failure that is this job's line, with no work done.
    std::string Failure;
};

// Each argument in turn: a folder stands for its containers (IsContainerName)
// directly in it, or with Recursive in its whole tree, in name order
// (NameBefore), each subfolder where its name falls; a wildcard pattern
// (Windows) for the files it matches. A folder with none of them is a job
// that fails with NoContainersText (without Recursive, with how many its
// subfolders hold, which Recursive would take); a pattern that matches nothing stays as
// it is, so that its job reports it missing. Any other argument is taken as
// it is. Whatever part of a tree cannot be read or examined, and a container
// whose path is longer than the system takes, is a job of its own that has
// its failure.
std::vector<TContainerJob> ExpandPaths(const std::vector<std::string>& Arguments, bool Recursive);

} // namespace Zandorvik
