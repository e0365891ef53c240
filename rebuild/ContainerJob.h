// One container that a front end's batch works on.
#pragma once

#include <string>

namespace Zandorvik {

struct TContainerJob {
    // As the user named it, or as found in a folder the user named.
    std::string Path;
    // When not empty, the failure that is this job's line, with no work done.
    std::string Failure;
    // The .tbl beside it, named once for the check, the rebuild, the write
    // and the figures of -v; empty for a job that fails as it is, and until
    // the front end names it (ExpandPaths does).
    std::string Table = {};
};

} // namespace Zandorvik
