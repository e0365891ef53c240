// A batch: the rebuild, or the check, of every container the command line
// names, each container's line printed in the order given, whatever the
// number of jobs, and a "Succeed!" line only once its table is in place.
//
// Who does what:
// - The calling thread (Run) hands the jobs to the workers (RunJobs), takes
//   their reports back in the order of the jobs, and holds each report of a
//   new table until the group of tables it is in has been put in place
//   (Deliver, PutInPlace; TableGroup.h gives the steps); it prints every
//   line, after the progress line is erased, and the summary.
// - Each worker runs whole jobs, one at a time, on the compressor it keeps
//   from one container to the next (Work): a rebuild up to its new table,
//   whole and checked, or a check. It prints nothing. A job whose .tbl an
//   earlier job also writes starts only once that job's table is in place
//   (TSharedTables).
// - A large table is compressed on its compressor's threads; old tables are
//   closed on the group's own threads (TLateClose); the progress line is
//   redrawn on a thread of its own (TProgressLine).
// What the batch holds for each container is its path and, until its line
// is printed, its report.
#pragma once

#include "CliOptions.h"
#include "CompressionStream.h"
#include "JobResults.h"
#include "JobRunner.h"
#include "PathExpansion.h"
#include "ProgressLine.h"
#include "SharedTables.h"
#include "TableGroup.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace Zandorvik {

// What the pieces of one batch come to: the paths of a long list are taken
// a piece at a time (TPathSource), a TBatch each, and the summary counts
// them all.
struct TBatchTotals {
    TResultTally Tally;
    bool AllPassed = true;
    // The containers given, and those whose line was printed.
    std::size_t Given = 0;
    std::size_t Done = 0;
    // The lines of failures and warnings, as printed, for the end of the
    // batch to name them again, as pytest ends a run: the first
    // MostRepeated of them, and how many more there were.
    static constexpr std::size_t MostRepeated = 1000;
    std::vector<std::string> Repeated;
    std::size_t NotRepeated = 0;

    void Repeat(const std::string& Line);
    // The lines named again, each indented, or nothing.
    std::string RepeatedText() const;
};

// True once the batch is to stop as soon as it can: an interrupt was caught
// (CatchInterrupts), or the output went away. The jobs under way are
// cancelled and those not started are left, each container as it was; the
// tables whole by then are put in place and get their lines.
bool BatchStopping();

// Prints the summary of the whole batch: how each container ended, or, for
// a batch that was stopped, how many were done and that the rest were left
// as they were. Returns the exit status.
int FinishBatch(const TCliOptions& Options, const TBatchTotals& Totals);

class TBatch {
public:
    // EOutOfMemory, or the system's refusal of a thread, when what the batch
    // needs from the start cannot be had: then nothing has been done. Last
    // when no piece follows: only then does the progress line know all the
    // work left, and tell its time.
    TBatch(const TCliOptions& Options, const std::vector<TContainerJob>& Jobs, TBatchTotals& Totals, bool Last);
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

    // Runs every job, or, once the batch is stopping, what it can, and
    // prints its line.
    void Run();

private:
    struct TWaiting {
        std::size_t Job;
        TJobReport Report; // without its table, which the group holds
        bool HasTable;
    };

    // One container's job on worker Worker; never throws: memory that runs
    // out on the way is the job's "Out of memory." line.
    TJobReport Work(std::size_t Job, unsigned Worker) noexcept;
    // The report of the next job, in job order: printed at once, or held
    // with its table until the group it joins is put in place.
    void Deliver(std::size_t Job, TJobReport Report) noexcept;
    // Puts the tables held in place and prints every report held, in order.
    void PutInPlace() noexcept;
    void Print(std::size_t Job, const TJobReport& Report) noexcept;

    const TCliOptions& FOptions;
    const std::vector<TContainerJob>& FJobs;
    TSharedTables FShared;
    TBatchTotals& FTotals;
    TResultTally& FTally;
    bool& FAllPassed;
    TProgressLine FProgress;
    // Given back when a line cannot be printed for want of memory, so that
    // one saying so can be.
    std::unique_ptr<char[]> FReserve;
    // Enough tables that their flushes cost the disk little more than one
    // table's, few enough that their files fit and their lines come soon.
    const std::size_t FGroupSize;
    TTableGroup FGroup;
    std::vector<TWaiting> FWaiting;
    // Whether the lines of failures and warnings are named again at the end
    // of the batch (TBatchTotals::Repeat).
    const bool FRepeat;
    // What each worker keeps from one container to the next. The workers
    // share the processors: each compresses a large table on its share of
    // them, all of them at -j 1, one (zlib's own deflate) at one job per
    // processor.
    std::deque<TCompressor> FCompressors;
};

} // namespace Zandorvik
