// The time a batch still takes, as its progress line tells it.
//
// The rule: the work of a container is its size in bytes plus a cost of its
// own (opening it, writing and putting its table in place) counted as
// Overhead bytes, so that a folder of small containers and one large
// container are measured in the same unit. The time left is the work left
// over the work done per second in the last Window, or since the first work
// was done (what comes before it is paid once).
//
// Overhead is what the batch measured: the seconds a small container took
// while no large one ran, times the bytes per second of the large ones; the
// time until a large one's table is in place counts to the large ones, as
// flushing a large table may hold the small ones up. Until the
// batch has seen both kinds, its guess at Overhead may be many times off, so
// the time is told only while the work left is of the kind just measured:
// the share of bytes in it close to their share in the last Window's work.
//
// Nothing is told before the sizes of all containers are known (a large
// container last would be missed), nor while nothing moved in the last
// Window, nor once every walk is over (what is left is the disk's).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace Zandorvik {

class TTimeLeft {
public:
    using TClock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds Window{5};
    // From this size on, a container's bytes, not its own cost, take its
    // time, and its walk measures the bytes per second.
    static constexpr std::int64_t LargeContainer = std::int64_t(4) << 20;
    // The guess at Overhead until it is measured.
    static constexpr double GuessedOverhead = 64 * 1024;

    TTimeLeft(std::size_t Jobs, TClock::time_point Start);

    // The size of each job's container; 0 for a job that does no work.
    void Sized(std::vector<std::int64_t> Sizes);
    void Started(std::size_t Job, TClock::time_point Now);
    // Walked of the job's container (0 to 1) is behind it at Now.
    void Walked(std::size_t Job, double Walked, TClock::time_point Now);
    void Finished(std::size_t Job, TClock::time_point Now);
    // The job's report is out, its table in place: the end of a job done
    // without a walk (a failure of its own, or left at a stop).
    void Delivered(std::size_t Job, TClock::time_point Now);

    // The seconds the batch still takes from Now, when they can be told;
    // each call is a point of the last Window's measure.
    std::optional<double> Seconds(TClock::time_point Now);

private:
    struct TPoint {
        TClock::time_point At;
        double Bytes;
        double Containers;
    };

    bool Large(std::size_t Job) const { return !FSizes.empty() && FSizes[Job] >= LargeContainer; }
    double Size(std::size_t Job) const { return FSizes.empty() ? 0.0 : static_cast<double>(FSizes[Job]); }
    // Counts the time since the last event to the large containers, while
    // one runs or its table is not in place yet (its flush may hold the
    // small ones up), or else to the small ones.
    void Advance(TClock::time_point Now);
    void SetDone(std::size_t Job, double Done, TClock::time_point Now);
    std::optional<double> Overhead() const;

    std::vector<std::int64_t> FSizes;
    double FTotalBytes = 0;
    // How much of each job is done, from 0 to 1, and all of them summed as
    // containers and as bytes.
    std::vector<double> FDone;
    std::vector<bool> FRunning;
    // Large containers walked whose tables are not in place yet.
    std::vector<bool> FUnplaced;
    double FDoneContainers = 0;
    double FDoneBytes = 0;

    TClock::time_point FLast;
    std::size_t FLargeRunning = 0;
    double FLargeSeconds = 0;
    double FLargeBytes = 0;
    std::size_t FLargeUnplaced = 0;
    double FSmallSeconds = 0;
    std::size_t FSmallFinished = 0;

    std::deque<TPoint> FPoints;
};

} // namespace Zandorvik
