// Runs the containers' jobs on several threads and hands their reports back
// in the order of the jobs, as a run on one thread would.
#pragma once

#include "JobResults.h"
#include "TableGroup.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Zandorvik {

struct TJobReport {
    TJobResult Result = TJobResult::Failed;
    // What the job's line says after its path; empty for a run that was
    // cancelled, which prints none.
    std::string Text;
    // A rebuild's new table, to be put in place before its line is printed.
    TPendingTable Table;
    // For a table in place whose folder could not be flushed: the system's
    // text for why; the table may not survive a power cut.
    std::string NotDurable;
    // A warning of the container's own, without its name: its line stands.
    std::string Warning;
    // The batch was stopped before the job was done: its container was left
    // as it was, and the job has no line.
    bool Cancelled = false;
};

constexpr std::size_t NoJob = SIZE_MAX;

// Runs Work(I, Worker) for every job I of Count on up to Threads workers,
// Worker from 0 to Threads - 1, each of which is one thread (never the
// calling one, when there are several jobs). Deliver gets each report on
// the calling thread, in job order, as soon as it and all before it are
// done; the jobs are over only once the caller has put their tables in
// place, a group at a time: PutInPlace is called on the calling thread when
// a job it waits for is not done within a moment, or waits itself for one
// delivered, and once at the end, and the jobs delivered until then are
// over. A job waits until
// the job EarlierOf names (NoJob for none), of the same table, is over, and
// no job starts more than Ahead jobs past the last one delivered, which
// bounds what the jobs done and not yet over hold. Work must not throw. A
// failure of Deliver or PutInPlace ends the run once the jobs that have started
// are done, their reports dropped, and is raised again.
void RunJobs(std::size_t Count, const std::function<std::size_t(std::size_t)>& EarlierOf, unsigned Threads,
             const std::function<TJobReport(std::size_t, unsigned)>& Work,
             const std::function<void(TJobReport&&)>& Deliver, const std::function<void()>& PutInPlace,
             std::size_t Ahead);

} // namespace Zandorvik
