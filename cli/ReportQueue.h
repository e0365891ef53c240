// The reports of a batch's rebuilds on their way to the output, each held
// until the table it tells of is in place: the new tables of a batch are put
// in place a group at a time, and a line that says "Succeed!" is printed
// only once its table is the .tbl, durably.
#pragma once

#include "JobRunner.h"
#include "TableGroup.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace Zandorvik {

class TReportQueue {
public:
    // Prints the report of job Job; must not throw.
    using TPrint = std::function<void(std::size_t Job, const TJobReport& Report)>;

    // Groups of up to GroupSize tables are put in place together. All the
    // queue needs is had here, so that no later report finds memory
    // wanting on its way: EOutOfMemory.
    TReportQueue(TFileSystem& Files, std::size_t GroupSize, TPrint Print);

    // The report of job Job, in job order; its table, when it has one, is
    // put in place before its line is printed. A full group is settled.
    void Add(std::size_t Job, TJobReport Report) noexcept;
    // Puts the tables held in place and prints every report held, in order.
    void Settle() noexcept;

private:
    struct TWaiting {
        std::size_t Job;
        TJobReport Report; // without its table, which the group holds
        bool HasTable;
    };

    TTableGroup FGroup;
    std::size_t FGroupSize;
    TPrint FPrint;
    std::vector<TWaiting> FWaiting;
};

} // namespace Zandorvik
