#include "ProgressLine.h"

#include "Console.h"

#include <cstdio>

namespace Zandorvik {

namespace {

// Short enough for any terminal, so that the line never wraps.
constexpr std::size_t NameWidth = 50;

// Characters, not bytes: the bytes that continue a UTF-8 character do not count.
std::size_t Width(const std::string& Text)
{
    std::size_t Count = 0;
    for (unsigned char Byte : Text)
        Count += (Byte & 0xC0) != 0x80;
    return Count;
}

// The last Keep characters of Text.
std::string Tail(const std::string& Text, std::size_t Keep)
{
    std::size_t Left = Width(Text);
    std::size_t At = 0;
    while (Left > Keep && At < Text.size()) {
        ++At;
        while (At < Text.size() && (static_cast<unsigned char>(Text[At]) & 0xC0) == 0x80)
            ++At;
        --Left;
    }
    return Text.substr(At);
}

} // namespace

std::string TProgressLine::Format(const std::string& Name, const TRebuildProgress& Progress, double Seconds)
{
    const std::string Shown = Width(Name) > NameWidth ? "..." + Tail(Name, NameWidth - 3) : Name;
    const long long Percent =
        Progress.EntryCount > 0 ? static_cast<long long>(Progress.EntriesWalked * 100 / Progress.EntryCount) : 100;
    const double Rate = Seconds > 0 ? static_cast<double>(Progress.PackedBytes) / (1024.0 * 1024.0) / Seconds : 0;
    char Figures[64];
    std::snprintf(Figures, sizeof Figures, " %3lld%% %8.1f MiB/s", Percent, Rate);
    return Shown + Figures;
}

void TProgressLine::Started(std::size_t Job, const std::string& Name)
{
    if (!FEnabled)
        return;
    const std::lock_guard<std::mutex> Hold(FLock);
    FRunning[Job] = {Name, TClock::now()};
}

void TProgressLine::Update(std::size_t Job, const TRebuildProgress& Progress)
{
    if (!FEnabled)
        return;
    const std::lock_guard<std::mutex> Hold(FLock);
    // The earliest job still running has the line, so that it does not
    // jump between jobs.
    if (FRunning.empty() || FRunning.begin()->first != Job)
        return;
    const TClock::time_point Now = TClock::now();
    const TRunning& Running = FRunning.begin()->second;
    if (Now - Running.Start < FShowAfter || (FShown && FShownJob == Job && Now - FDrawn < RedrawEvery))
        return;
    const std::string Line = Format(Running.Name, Progress, std::chrono::duration<double>(Now - Running.Start).count());
    const std::size_t LineWidth = Width(Line);
    // Spaces cover what is left of a longer line before.
    const std::string Padding(FShown && FShownWidth > LineWidth ? FShownWidth - LineWidth : 0, ' ');
    WriteOutput(TOutput::Error, "\r" + Line + Padding);
    FShown = true;
    FShownJob = Job;
    FShownWidth = LineWidth;
    FDrawn = Now;
}

void TProgressLine::Finished(std::size_t Job)
{
    if (!FEnabled)
        return;
    const std::lock_guard<std::mutex> Hold(FLock);
    FRunning.erase(Job);
    if (FShown && FShownJob == Job)
        Erase();
}

void TProgressLine::Print(const std::vector<TPrintedLine>& Lines)
{
    const std::lock_guard<std::mutex> Hold(FLock);
    Erase();
    for (const TPrintedLine& Line : Lines)
        WriteOutput(Line.Failure ? TOutput::Error : TOutput::Standard, Line.Text);
}

void TProgressLine::Erase()
{
    if (!FShown)
        return;
    WriteOutput(TOutput::Error, "\r" + std::string(FShownWidth, ' ') + "\r");
    FShown = false;
}

} // namespace Zandorvik
