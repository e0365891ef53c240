#include "TimeLeft.h"

#include <algorithm>
#include <cmath>

namespace Zandorvik {

namespace {

// What it takes to trust a measure: the large containers' bytes over this
// long, and this many small containers.
constexpr double MeasuredLarge = 0.5;
constexpr std::size_t MeasuredSmall = 16;
// How far the share of bytes in the work left may be from the share in the
// work just measured while Overhead is a guess. Tight, as the guess may be
// many times off: a container on a network drive, or one that a virus
// scanner reads first, costs ten times one on a local disk.
constexpr double SameKind = 0.15;

double SecondsBetween(TTimeLeft::TClock::time_point From, TTimeLeft::TClock::time_point To)
{
    return std::chrono::duration<double>(To - From).count();
}

} // namespace

TTimeLeft::TTimeLeft(std::size_t Jobs, TClock::time_point Start)
    : FDone(Jobs, 0.0), FRunning(Jobs, false), FUnplaced(Jobs, false), FLast(Start), FPoints{{Start, 0, 0}}
{
}

void TTimeLeft::Sized(std::vector<std::int64_t> Sizes)
{
    if (Sizes.size() != FDone.size())
        return;
    FSizes = std::move(Sizes);
    FTotalBytes = 0;
    FDoneBytes = 0;
    for (std::size_t Job = 0; Job < FSizes.size(); ++Job) {
        FTotalBytes += Size(Job);
        FDoneBytes += FDone[Job] * Size(Job);
        FLargeRunning += FRunning[Job] && Large(Job);
    }
    // What was done before is counted as it was.
    FPoints = {{FLast, FDoneBytes, FDoneContainers}};
}

void TTimeLeft::Advance(TClock::time_point Now)
{
    if (Now <= FLast)
        return;
    (FLargeRunning > 0 || FLargeUnplaced > 0 ? FLargeSeconds : FSmallSeconds) += SecondsBetween(FLast, Now);
    FLast = Now;
}

void TTimeLeft::SetDone(std::size_t Job, double Done, TClock::time_point Now)
{
    const double Step = std::clamp(Done, 0.0, 1.0) - FDone[Job];
    if (Step <= 0)
        return;
    // The measure starts with the first work done: what comes before it
    // (threads started, the first container opened) is paid once, and
    // would slow the rate of all the rest.
    if (FDoneContainers == 0)
        FPoints = {{Now, 0, 0}};
    FDone[Job] += Step;
    FDoneContainers += Step;
    FDoneBytes += Step * Size(Job);
    if (Large(Job))
        FLargeBytes += Step * Size(Job);
}

void TTimeLeft::Started(std::size_t Job, TClock::time_point Now)
{
    if (Job >= FDone.size() || FRunning[Job])
        return;
    Advance(Now);
    FRunning[Job] = true;
    FLargeRunning += Large(Job);
}

void TTimeLeft::Walked(std::size_t Job, double Walked, TClock::time_point Now)
{
    if (Job >= FDone.size())
        return;
    Advance(Now);
    SetDone(Job, Walked, Now);
}

void TTimeLeft::Finished(std::size_t Job, TClock::time_point Now)
{
    if (Job >= FDone.size())
        return;
    Advance(Now);
    SetDone(Job, 1.0, Now);
    if (!FRunning[Job])
        return;
    FRunning[Job] = false;
    if (Large(Job)) {
        --FLargeRunning;
        ++FLargeUnplaced;
        FUnplaced[Job] = true;
    } else if (FLargeRunning == 0 && FLargeUnplaced == 0 && !FSizes.empty()) {
        ++FSmallFinished;
    }
}

void TTimeLeft::Delivered(std::size_t Job, TClock::time_point Now)
{
    if (Job >= FDone.size() || FRunning[Job])
        return;
    Advance(Now);
    SetDone(Job, 1.0, Now);
    if (FUnplaced[Job]) {
        FUnplaced[Job] = false;
        --FLargeUnplaced;
    }
}

std::optional<double> TTimeLeft::Overhead() const
{
    if (FLargeSeconds < MeasuredLarge || FSmallFinished < MeasuredSmall)
        return std::nullopt;
    return FLargeBytes / FLargeSeconds * FSmallSeconds / static_cast<double>(FSmallFinished);
}

std::optional<double> TTimeLeft::Seconds(TClock::time_point Now)
{
    Advance(Now);
    if (Now > FPoints.back().At)
        FPoints.push_back({Now, FDoneBytes, FDoneContainers});
    // The oldest point kept is the last one at least Window old.
    while (FPoints.size() > 2 && Now - FPoints[1].At >= Window)
        FPoints.pop_front();
    const double LeftContainers = static_cast<double>(FDone.size()) - FDoneContainers;
    if (FSizes.empty() || LeftContainers <= 0)
        return std::nullopt;
    const TPoint& From = FPoints.front();
    const double Span = SecondsBetween(From.At, Now);
    const double Bytes = FDoneBytes - From.Bytes;
    const double Containers = FDoneContainers - From.Containers;
    const double LeftBytes = std::max(0.0, FTotalBytes - FDoneBytes);

    const std::optional<double> Measured = Overhead();
    const double Each = Measured.value_or(GuessedOverhead);
    const double Work = Bytes + Each * Containers;
    if (Span <= 0 || Work <= 0)
        return std::nullopt;
    const double Left = LeftBytes + Each * LeftContainers;
    if (!Measured && std::abs(LeftBytes / Left - Bytes / Work) > SameKind)
        return std::nullopt;
    return Left * Span / Work;
}

} // namespace Zandorvik
