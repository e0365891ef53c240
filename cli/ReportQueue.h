// The reports of a batch's rebuilds on their way to the output, each held
// until the table it tells of is in place: the new tables of a batch are put
// in place a group at a time, and a line that says "Succeed!" is printed
// only once its table is the .tbl, durably.
#pragma once

#include "JobRunner.h"
#include "TableGroup.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Zandorvik {

class TReportQueue {
public:
    using TPrint = std::function<void(const TJobReport&)>;
    // The report of job Job whose table could not be put in place, Message
    // being its failure.
    using TFailed = std::function<TJobReport(std::size_t Job, const std::string& Message)>;

    // Groups of up to GroupSize tables are put in place together.
    TReportQueue(TFileSystem& Files, std::size_t GroupSize, TPrint Print, TFailed Failed);

    // The report of job Job, in job order; Table, when it holds one, is the
    // job's new table, whose report waits for it. A full group is settled.
    void Add(std::size_t Job, TJobReport Report, TPendingTable Table);
    // Puts the tables held in place and prints every report held, in order.
    void Settle();

private:
    struct TWaiting {
        std::size_t Job;
        TJobReport Report;
        bool HasTable;
    };

    TTableGroup FGroup;
    std::size_t FGroupSize;
    TPrint FPrint;
    TFailed FFailed;
    std::vector<TWaiting> FWaiting;
};

} // namespace Zandorvik
