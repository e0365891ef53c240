/*
 * Worker threads report Started, Update and Finished into FBatch under FLock. A thread started in
 * the constructor wakes every RedrawEvery and writes the line to standard error. Print and
 * Delivered take the same lock, so results and the progress line never interleave. The destructor
 * stops the thread before its final Erase, so no redraw can follow it.
 */
#include "ProgressLine.h"

#include "Console.h"

namespace Zandorvik {

// FStart is declared before FBatch, so FBatch is built with an FStart that is already set.
TProgressLine::TProgressLine(bool Enabled, std::size_t Jobs, TSizeOf SizeOf, std::chrono::milliseconds ShowAfter)
    : FEnabled(Enabled), FSizeOf(std::move(SizeOf)), FShowAfter(ShowAfter), FStart(TClock::now()), FBatch(Jobs, FStart)
{
    // Without a thread to be had, the batch runs without its line.
    if (FEnabled && Jobs > 0)
        FRedrawer.Start([this] { Redraw(); });
}

TProgressLine::~TProgressLine()
{
    // The thread is stopped first, so the unlocked Erase that follows cannot race a redraw.
    FRedrawer.Stop();
    Erase();
}

void TProgressLine::Started(std::size_t Job, const std::string& Name)
{
    // A disabled line returns without ever taking the lock.
    if (!FEnabled)
        return;
    const std::lock_guard<std::mutex> Hold(FLock);
    FBatch.Started(Job, Name, TClock::now());
}

void TProgressLine::Update(std::size_t Job, const TRebuildProgress& Progress)
{
    if (!FEnabled)
        return;
    const std::lock_guard<std::mutex> Hold(FLock);
    FBatch.Update(Job, Progress, TClock::now());
}

void TProgressLine::Finished(std::size_t Job)
{
    if (!FEnabled)
        return;
    const std::lock_guard<std::mutex> Hold(FLock);
    FBatch.Finished(Job, TClock::now());
}

void TProgressLine::Delivered(bool Failed)
{
    if (!FEnabled)
        return;
    const std::lock_guard<std::mutex> Hold(FLock);
    FBatch.Delivered(Failed, TClock::now());
    // Once every report is delivered, the line is erased under the lock, so a summary printed next
    // starts on a clean line; Redraw then sees AllDelivered and returns.
    if (FBatch.AllDelivered())
        Erase();
}

void TProgressLine::Print(const std::vector<TPrintedLine>& Lines)
{
    const std::lock_guard<std::mutex> Hold(FLock);
    // Print runs even when the line is disabled; Erase does nothing when no line is shown.
    Erase();
    for (const TPrintedLine& Line : Lines)
        WriteOutput(Line.Failure ? TOutput::Error : TOutput::Standard, Line.Text);
}

void TProgressLine::Redraw()
{
    // Sizes are gathered before the redraw loop. The lock is taken only for a check every 256
    // jobs, so a slow SizeOf never holds the workers up.
    if (FSizeOf) {
        try {
            std::vector<std::int64_t> Sizes;
            // The count never changes: it is read without the lock.
            Sizes.reserve(FBatch.Jobs());
            for (std::size_t Job = 0; Job < FBatch.Jobs(); ++Job) {
                // A batch that ends first does not wait for the rest.
                if (Job % 256 == 0) {
                    const std::lock_guard<std::mutex> Hold(FLock);
                    if (FStopping)
                        return;
                }
                Sizes.push_back(FSizeOf(Job));
            }
            const std::lock_guard<std::mutex> Hold(FLock);
            FBatch.Sized(std::move(Sizes));
        } catch (...) {
            // No memory for the sizes: the line goes without a time left.
        }
    }
    std::unique_lock<std::mutex> Hold(FLock);
    // With its predicate, wait_for returns true once FStopping is set, which ends the loop. On a
    // timeout it returns false, and the line is redrawn.
    while (!FStop.wait_for(Hold, RedrawEvery, [&] { return FStopping; })) {
        if (FBatch.AllDelivered())
            return;
        const TClock::time_point Now = TClock::now();
        if (Now - FStart < FShowAfter)
            continue;
        const std::string Line = FBatch.Line(Now, FShowAfter, Width);
        // Unchanged text is not written again.
        if (FShown && Line == FShownText)
            continue;
        const std::size_t LineWidth = Columns(Line);
        // Spaces cover what is left of a longer line before.
        const std::string Padding(FShown && FShownWidth > LineWidth ? FShownWidth - LineWidth : 0, ' ');
        WriteOutput(TOutput::Error, "\r" + Line + Padding);
        FShown = true;
        FShownText = Line;
        FShownWidth = LineWidth;
    }
}

void TProgressLine::Erase()
{
    if (!FShown)
        return;
    // The leading "\r" lets the spaces cover the line; the trailing one puts the cursor back at
    // the start for whatever is printed next.
    WriteOutput(TOutput::Error, "\r" + std::string(FShownWidth, ' ') + "\r");
    FShown = false;
}

} // namespace Zandorvik
