// Containers of one batch that share a .tbl (x.imd and x.fmb): all of them
// run, in the order given, and the one warning line names them and tells
// which of them the table holds.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Zandorvik {

struct TBatchJob {
    // As printed.
    std::string Path;
    // The .tbl it writes or reads, as printed.
    std::string Table;
    // FileKey of the .tbl, and of the container; the table's empty for a job
    // that does no work.
    std::string TableKey;
    std::string ContainerKey;
};

class TSharedTables {
public:
    // Check: the jobs check their tables rather than rebuild them.
    TSharedTables(const std::vector<TBatchJob>& Jobs, bool Check);

    // Told of each job's end in the order of the jobs. After the last job of
    // a table that two or more containers share: the warning line for them
    // (without its line break). Empty otherwise.
    std::string Ended(std::size_t Job, bool Passed);

private:
    struct TGroup {
        std::vector<std::size_t> Containers; // the first job of each container
        std::size_t Last = 0;
        std::vector<std::size_t> Passed;
    };

    std::string Warning(const TGroup& Group) const;

    const std::vector<TBatchJob>& FJobs;
    const bool FCheck;
    std::map<std::string, TGroup> FGroups;
};

} // namespace Zandorvik
