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
    // For a table in place whose folder could not be flushed: the system's
    // text for why; the table may not survive a power cut.
    std::string NotDurable;
};

// Runs Work(I) for every job I on up to Threads threads. Jobs whose Keys are
// equal and not empty (two containers that write one .tbl) never run at
// once, and run in the order of their indexes. Deliver gets each report on
// the calling thread, in index order, as soon as it and all before it are
// done. Work must not throw.
void RunJobs(const std::vector<std::string>& Keys, unsigned Threads, const std::function<TJobReport(std::size_t)>& Work,
             const std::function<void(const TJobReport&)>& Deliver);

// The same for jobs that are over only once the caller has settled them
// (put their tables in place, a group at a time). Work(I, Worker) runs on
// worker Worker, from 0 to Threads - 1, each of which is one thread (never
// the calling one, when there are several jobs). Settle is called on the
// calling thread when a job it waits for is not done within a moment, and
// once at the end: the jobs delivered until then are over. A job waits
// until the earlier job of its key is over, and no job starts more than
// Ahead jobs past the last one delivered, which bounds what the jobs done
// and not yet over hold.
void RunJobs(const std::vector<std::string>& Keys, unsigned Threads,
             const std::function<TJobReport(std::size_t, unsigned)>& Work,
             const std::function<void(const TJobReport&)>& Deliver, const std::function<void()>& Settle,
             std::size_t Ahead);

} // namespace Zandorvik
