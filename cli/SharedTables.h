// Containers of one batch that share a .tbl (x.imd and x.fmb, or one
// container named twice): they never run at once, each waits for the one
// before it, and when two or more containers that exist share it, one
// warning line names them and tells which of them the table holds. A batch may name
// many thousands of containers, nearly all with a table of their own: only
// those that share one are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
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
    // Whether the container is there: a warning names only those that are.
    bool Exists = true;
};

class TSharedTables {
public:
    static constexpr std::size_t NoJob = SIZE_MAX;

    // Jobs 0 to Count - 1. TableKeyOf gives a job's TableKey, and is asked
    // of every job once; JobOf gives the whole of a job, and is asked only
    // of those whose table another job may share. Check: the jobs check
    // their tables rather than rebuild them.
    TSharedTables(std::size_t Count, const std::function<std::string(std::size_t)>& TableKeyOf,
                  const std::function<TBatchJob(std::size_t)>& JobOf, bool Check);

    // The last job before Job of the same table, or NoJob.
    std::size_t Earlier(std::size_t Job) const;

    // Told of each job's end in the order of the jobs. After the last job of
    // a table that two or more containers share: the warning line for them
    // (without its line break). Empty otherwise.
    std::string Ended(std::size_t Job, bool Passed);

private:
    struct TMember {
        std::size_t Job;
        TBatchJob Names;
    };
    struct TGroup {
        std::vector<TMember> Members;        // every job of the table, in order
        std::vector<std::size_t> Containers; // the first job of each container
        std::vector<std::size_t> Passed;
    };

    void AddGroup(std::vector<TMember> Members);
    const TBatchJob& NamesOf(const TGroup& Group, std::size_t Job) const;
    std::string Warning(const TGroup& Group) const;

    const bool FCheck;
    std::vector<TGroup> FGroups;
    // For each job of a shared table: its group, and the job before it there.
    struct TPlace {
        std::size_t Group;
        std::size_t Earlier;
    };
    std::unordered_map<std::size_t, TPlace> FPlaces;
};

} // namespace Zandorvik
