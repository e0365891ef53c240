// The one line of progress shown on a terminal while a long container runs,
// and the lock that every printed line passes, so that the progress line is
// erased before a result takes its place.
#pragma once

#include "RebuildObserver.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Zandorvik {

struct TPrintedLine {
    bool Failure; // standard error; standard output otherwise
    std::string Text;
};

class TProgressLine {
public:
    using TClock = std::chrono::steady_clock;

    // Shown only when Enabled (standard error is a terminal, and not quiet),
    // for a job that has run for ShowAfter.
    explicit TProgressLine(bool Enabled, std::chrono::milliseconds ShowAfter = std::chrono::milliseconds(1000))
        : FEnabled(Enabled), FShowAfter(ShowAfter)
    {
    }

    void Started(std::size_t Job, const std::string& Name);
    void Update(std::size_t Job, const TRebuildProgress& Progress);
    void Finished(std::size_t Job);

    // Erases the progress line, if one is shown, and prints Lines.
    void Print(const std::vector<TPrintedLine>& Lines);

    // The line for a job: its name, cut from the front to leave room, the
    // percent of its entries walked and the rate of its packed table.
    static std::string Format(const std::string& Name, const TRebuildProgress& Progress, double Seconds);

    // How often the line is drawn again.
    static constexpr std::chrono::milliseconds RedrawEvery{200};

private:
    struct TRunning {
        std::string Name;
        TClock::time_point Start;
    };

    void Erase();

    const bool FEnabled;
    const std::chrono::milliseconds FShowAfter;
    std::mutex FLock;
    std::map<std::size_t, TRunning> FRunning;
    bool FShown = false;
    std::size_t FShownJob = 0;
    std::size_t FShownWidth = 0;
    TClock::time_point FDrawn;
};

// Tells the progress line of one job what the rebuild reports, and keeps the
// last report: the one at the end of the walk once the walk is done. Never
// cancels.
class TJobProgress : public TRebuildObserver {
public:
    TJobProgress(TProgressLine& Line, std::size_t Job) : FLine(Line), FJob(Job) {}
    bool Progress(const TRebuildProgress& Progress) override
    {
        FLast = Progress;
        FLine.Update(FJob, Progress);
        return true;
    }
    void WalkStarted(const TContainerKind&, std::int32_t Count, std::int64_t ContainerSize) override
    {
        FCount = Count;
        FContainerSize = ContainerSize;
    }
    const TRebuildProgress& Last() const { return FLast; }
    // True once the walk has read a count that packs nothing (CountPacksNothing).
    bool CountPacksNothing() const
    {
        return FContainerSize >= 0 && Zandorvik::CountPacksNothing(FCount, FContainerSize);
    }
    std::int32_t Count() const { return FCount; }

private:
    TProgressLine& FLine;
    std::size_t FJob;
    TRebuildProgress FLast;
    std::int32_t FCount = 0;
    std::int64_t FContainerSize = -1; // none read yet
};

} // namespace Zandorvik
