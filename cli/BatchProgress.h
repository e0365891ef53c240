// What the progress line of a batch tells: how many containers are done of
// all (their walk over, whether or not their table is in place yet), how
// many failed, the bytes walked per second, the time left when it can be
// told (TTimeLeft), and the container that holds the batch up, if one has
// run long.
#pragma once

#include "RebuildObserver.h"
#include "TimeLeft.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Zandorvik {

class TBatchProgress {
public:
    using TClock = std::chrono::steady_clock;

    // A batch of Jobs jobs, started at Start.
    TBatchProgress(std::size_t Jobs, TClock::time_point Start);

    // The size of each job's container, once the batch has found them.
    void Sized(std::vector<std::int64_t> Sizes) { FTimeLeft.Sized(std::move(Sizes)); }
    // A job's walk, from its start to its end on its worker; Name is as the
    // line shows it.
    void Started(std::size_t Job, const std::string& Name, TClock::time_point Now);
    void Update(std::size_t Job, const TRebuildProgress& Progress, TClock::time_point Now);
    void Finished(std::size_t Job, TClock::time_point Now);
    // The report of the next job, in the order of the jobs, has reached the
    // output.
    void Delivered(bool Failed, TClock::time_point Now);
    bool AllDelivered() const { return FDelivered == FJobs; }
    std::size_t Jobs() const { return FJobs; }

    // The line at Now, at most Columns wide: "12/40 done, 1 failed, 85.2
    // MiB/s, 0:32 left", the time left when TTimeLeft tells it, each line
    // a point of its measure. The earliest running job that has run LongJob
    // or more follows, with the percent of its entries walked, its name cut
    // from the front to fit.
    std::string Line(TClock::time_point Now, std::chrono::milliseconds LongJob, std::size_t Columns);

private:
    struct TRunning {
        std::string Name;
        TClock::time_point Start;
        TRebuildProgress Progress;
        // Whether the walk has told anything yet.
        bool Told = false;
    };

    const std::size_t FJobs;
    TClock::time_point FStart;
    std::map<std::size_t, TRunning> FRunning;
    std::vector<bool> FFinished;
    std::size_t FDelivered = 0;
    std::size_t FFailed = 0;
    // Jobs whose walk is over and whose report is not delivered yet: their
    // tables wait to be put in place with others.
    std::size_t FFinishedAhead = 0;
    std::int64_t FFinishedBytes = 0;
    TTimeLeft FTimeLeft;
};

// The columns of a terminal that Text takes: one for each character, two for
// the wide characters of East Asian scripts.
std::size_t Columns(const std::string& Text);

} // namespace Zandorvik
