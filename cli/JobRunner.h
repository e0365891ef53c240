// Runs the containers' jobs on several threads and hands their reports back
// in the order of the jobs, as a run on one thread would.
#pragma once

#include "JobResults.h"
#include "ProgressLine.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Zandorvik {

struct TJobReport {
    std::vector<TPrintedLine> Lines;
    TJobResult Result = TJobResult::Failed;
};

// Runs Work(I) for every job I on up to Threads threads. Jobs whose Keys are
// equal and not empty (two containers that write one .tbl) never run at
// once, and run in the order of their indexes. Deliver gets each report on
// the calling thread, in index order, as soon as it and all before it are
// done. Work must not throw.
void RunJobs(const std::vector<std::string>& Keys, unsigned Threads, const std::function<TJobReport(std::size_t)>& Work,
             const std::function<void(const TJobReport&)>& Deliver);

} // namespace Zandorvik
