#include "BatchProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Zandorvik {

namespace {

// Below this, a name says too little to be worth its room.
constexpr std::size_t NameRoom = 12;

// The character that starts at Text[At], and in Length the bytes it takes.
// The text is UTF-8 as the output escapes it; a stray byte counts alone.
char32_t CharacterAt(const std::string& Text, std::size_t At, std::size_t& Length)
{
    const auto Lead = static_cast<unsigned char>(Text[At]);
    Length = Lead < 0xC0 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4;
    if (At + Length > Text.size())
        Length = 1;
    if (Length == 1)
        return Lead;
    char32_t Character = Lead & (0x7F >> Length);
    for (std::size_t Next = 1; Next < Length; ++Next)
        Character = (Character << 6) | (static_cast<unsigned char>(Text[At + Next]) & 0x3F);
    return Character;
}

// The characters a terminal draws two columns wide: Hangul, the CJK scripts
// and their punctuation, full-width forms, and emoji.
bool IsWide(char32_t Character)
{
    return (Character >= 0x1100 && Character <= 0x115F) ||
           (Character >= 0x2E80 && Character <= 0xA4CF && Character != 0x303F) ||
           (Character >= 0xAC00 && Character <= 0xD7A3) || (Character >= 0xF900 && Character <= 0xFAFF) ||
           (Character >= 0xFE30 && Character <= 0xFE4F) || (Character >= 0xFF00 && Character <= 0xFF60) ||
           (Character >= 0xFFE0 && Character <= 0xFFE6) || (Character >= 0x1F300 && Character <= 0x1F64F) ||
           (Character >= 0x1F900 && Character <= 0x1F9FF) || (Character >= 0x20000 && Character <= 0x3FFFD);
}

// Text without as many of its first characters as it takes to fit Room
// columns.
std::string Tail(const std::string& Text, std::size_t Room)
{
    std::size_t Left = Columns(Text);
    std::size_t At = 0;
    while (Left > Room && At < Text.size()) {
        std::size_t Length = 0;
        Left -= IsWide(CharacterAt(Text, At, Length)) ? 2 : 1;
        At += Length;
    }
    return Text.substr(At);
}

// Hours, minutes and seconds as a clock shows them: "0:32", "1:02:03". To
// the nearest second, as rounding up would add half a second to every
// figure, and at least one, as something is left.
std::string ClockTime(double Seconds)
{
    const auto Whole = std::max(1LL, std::llround(std::min(Seconds, 1e9)));
    char Text[32];
    if (Whole >= 3600)
        std::snprintf(Text, sizeof Text, "%lld:%02lld:%02lld", Whole / 3600, Whole / 60 % 60, Whole % 60);
    else
        std::snprintf(Text, sizeof Text, "%lld:%02lld", Whole / 60, Whole % 60);
    return Text;
}

// How much of a job's walk is done, from 0 to 1; nothing is known of a
// container that gives no count.
double Walked(const TRebuildProgress& Progress)
{
    if (Progress.EntryCount <= 0)
        return 0;
    return std::min(1.0, static_cast<double>(Progress.EntriesWalked) / static_cast<double>(Progress.EntryCount));
}

// A walk that has told nothing has walked nothing; one of no entries is
// done as soon as it starts.
long long Percent(const TRebuildProgress& Progress, bool Told)
{
    if (Progress.EntryCount > 0)
        return static_cast<long long>(Progress.EntriesWalked * 100 / Progress.EntryCount);
    return Told ? 100 : 0;
}

} // namespace

std::size_t Columns(const std::string& Text)
{
    std::size_t Count = 0;
    for (std::size_t At = 0, Length = 0; At < Text.size(); At += Length)
        Count += IsWide(CharacterAt(Text, At, Length)) ? 2 : 1;
    return Count;
}

TBatchProgress::TBatchProgress(std::size_t Jobs, TClock::time_point Start)
    : FJobs(Jobs), FStart(Start), FFinished(Jobs, false), FTimeLeft(Jobs, Start)
{
}

void TBatchProgress::Started(std::size_t Job, const std::string& Name, TClock::time_point Now)
{
    FRunning[Job] = {Name, Now, {}, false};
    FTimeLeft.Started(Job, Now);
}

void TBatchProgress::Update(std::size_t Job, const TRebuildProgress& Progress, TClock::time_point Now)
{
    const auto Found = FRunning.find(Job);
    if (Found == FRunning.end())
        return;
    Found->second.Progress = Progress;
    Found->second.Told = true;
    FTimeLeft.Walked(Job, Walked(Progress), Now);
}

void TBatchProgress::Finished(std::size_t Job, TClock::time_point Now)
{
    FTimeLeft.Finished(Job, Now);
    const auto Found = FRunning.find(Job);
    if (Found != FRunning.end()) {
        FFinishedBytes += Found->second.Progress.PackedBytes;
        FRunning.erase(Found);
    }
    if (Job < FJobs && !FFinished[Job]) {
        FFinished[Job] = true;
        FFinishedAhead += Job >= FDelivered;
    }
}

void TBatchProgress::Delivered(bool Failed, TClock::time_point Now)
{
    if (FDelivered == FJobs)
        return;
    FFinishedAhead -= FFinished[FDelivered] ? 1 : 0;
    FTimeLeft.Delivered(FDelivered, Now);
    ++FDelivered;
    FFailed += Failed;
}

std::string TBatchProgress::Line(TClock::time_point Now, std::chrono::milliseconds LongJob, std::size_t Width)
{
    const double Seconds = std::chrono::duration<double>(Now - FStart).count();
    std::int64_t Bytes = FFinishedBytes;
    for (const auto& Job : FRunning)
        Bytes += Job.second.Progress.PackedBytes;
    char Rate[32];
    std::snprintf(Rate, sizeof Rate, "%.1f",
                  Seconds > 0 ? static_cast<double>(Bytes) / (1024.0 * 1024.0) / Seconds : 0.0);
    // Done as soon as its walk is over, though its table may wait to be put
    // in place with a group of others: the count moves container by container.
    std::string Line = std::to_string(FDelivered + FFinishedAhead) + "/" + std::to_string(FJobs) + " done, " +
                       std::to_string(FFailed) + " failed, " + Rate + " MiB/s";
    if (const std::optional<double> Left = FTimeLeft.Seconds(Now))
        Line += ", " + ClockTime(*Left) + " left";
    for (const auto& Job : FRunning) {
        if (Now - Job.second.Start < LongJob)
            continue;
        const std::string Shown = " " + std::to_string(Percent(Job.second.Progress, Job.second.Told)) + "%";
        const std::size_t Used = Columns(Line) + 2 + Shown.size();
        if (Used + NameRoom <= Width) {
            const std::string& Name = Job.second.Name;
            Line += ", " + (Columns(Name) <= Width - Used ? Name : "..." + Tail(Name, Width - Used - 3)) + Shown;
        }
        break;
    }
    return Line;
}

} // namespace Zandorvik
