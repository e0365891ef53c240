#include "TimeLeft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace Zandorvik;

namespace {

using TClock = TTimeLeft::TClock;

const std::int64_t KiB = 1024;
const std::int64_t MiB = 1024 * KiB;

// A machine as the batch sees it: every container costs Overhead seconds
// on its worker, and its bytes go at ByteRate a worker; Workers take the
// containers in order, each the next as soon as it is free.
struct TMachine {
    const char* Name;
    double Overhead;
    double ByteRate;
    unsigned Workers;
    // Whether the batch's guess at a container's own cost is about right:
    // then the time is told most of the while.
    bool Guessed = false;
};

void PrintTo(const TMachine& Machine, std::ostream* Out)
{
    *Out << Machine.Name;
}

// Small containers of 1 to 40 KiB, as a game folder holds them.
std::vector<std::int64_t> Small(std::size_t Count)
{
    std::vector<std::int64_t> Sizes;
    for (std::size_t Index = 0; Index < Count; ++Index)
        Sizes.push_back(KiB + static_cast<std::int64_t>(Index * 7919 % 39) * KiB);
    return Sizes;
}

std::vector<std::int64_t> Joined(std::vector<std::int64_t> First, const std::vector<std::int64_t>& Then)
{
    First.insert(First.end(), Then.begin(), Then.end());
    return First;
}

struct TShape {
    const char* Name;
    std::vector<std::int64_t> Sizes;
};

void PrintTo(const TShape& Shape, std::ostream* Out)
{
    *Out << Shape.Name;
}

struct TEvent {
    double At;
    enum { Started, Walked, Finished, Delivered } Kind;
    std::size_t Job;
    double Share; // of the walk behind it
};

// What a batch of Sizes tells on Machine, in the order it happens, and in
// End when its last container is done.
std::vector<TEvent> Simulated(const TMachine& Machine, const std::vector<std::int64_t>& Sizes, double& End)
{
    std::vector<TEvent> Events;
    std::vector<double> Free(Machine.Workers, 0.0);
    End = 0;
    for (std::size_t Job = 0; Job < Sizes.size(); ++Job) {
        double& Worker = *std::min_element(Free.begin(), Free.end());
        const double Start = Worker;
        const double Takes = Machine.Overhead + static_cast<double>(Sizes[Job]) / Machine.ByteRate;
        Events.push_back({Start, TEvent::Started, Job, 0});
        // A large walk tells of itself every 1%, as every few hundred KiB.
        if (Sizes[Job] >= MiB)
            for (int Step = 1; Step < 100; ++Step)
                Events.push_back({Start + Takes * Step / 100, TEvent::Walked, Job, Step / 100.0});
        Worker = Start + Takes;
        Events.push_back({Worker, TEvent::Finished, Job, 1});
        // Reports go out in the order of the jobs.
        End = std::max(End, Worker);
        Events.push_back({End, TEvent::Delivered, Job, 1});
    }
    std::stable_sort(Events.begin(), Events.end(),
                     [](const TEvent& Left, const TEvent& Right) { return Left.At < Right.At; });
    return Events;
}

TClock::time_point At(TClock::time_point Start, double Seconds)
{
    return Start + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(Seconds));
}

class TimeLeftTest : public ::testing::TestWithParam<std::tuple<TMachine, TShape>> {};

// From the second second on, every time told is within a factor of 2 of the
// time the batch then still takes; where it cannot be, the line says less
// rather than a wrong figure.
TEST_P(TimeLeftTest, IsWithinAFactorOfTwoOfTheTruth)
{
    const TMachine& Machine = std::get<0>(GetParam());
    const TShape& Shape = std::get<1>(GetParam());
    double End = 0;
    const std::vector<TEvent> Events = Simulated(Machine, Shape.Sizes, End);
    const TClock::time_point Start = TClock::now();
    TTimeLeft Left(Shape.Sizes.size(), Start);
    Left.Sized(Shape.Sizes);
    std::size_t Next = 0, Samples = 0, Told = 0;
    double Worst = 1;
    // The line is drawn every 100 ms.
    for (double Now = 0.1; Now < End; Now += 0.1) {
        for (; Next < Events.size() && Events[Next].At <= Now; ++Next) {
            const TEvent& Event = Events[Next];
            const TClock::time_point When = At(Start, Event.At);
            if (Event.Kind == TEvent::Started)
                Left.Started(Event.Job, When);
            else if (Event.Kind == TEvent::Walked)
                Left.Walked(Event.Job, Event.Share, When);
            else if (Event.Kind == TEvent::Finished)
                Left.Finished(Event.Job, When);
            else
                Left.Delivered(Event.Job, When);
        }
        const std::optional<double> Seconds = Left.Seconds(At(Start, Now));
        // The last tenth of a second is the rounding's.
        if (Now < 1.0 || End - Now < 0.1)
            continue;
        ++Samples;
        if (!Seconds)
            continue;
        ++Told;
        const double Truth = End - Now;
        Worst = std::max({Worst, *Seconds / Truth, Truth / *Seconds});
        EXPECT_LE(*Seconds, 2 * Truth) << "at " << Now << " s of " << End;
        EXPECT_GE(*Seconds, Truth / 2) << "at " << Now << " s of " << End;
    }
    if (Machine.Guessed) {
        EXPECT_GE(2 * Told, Samples) << Told << " of " << Samples << " told";
    }
    RecordProperty("WorstRatio", std::to_string(Worst));
}

const TMachine Machines[] = {
    // About this machine at one job: the guess at a container's own cost is
    // about right.
    {"OneWorker", 0.25e-3, 300e6, 1, true},
    // Containers that cost far more, or far less, than the guess.
    {"SlowOpening", 2e-3, 300e6, 1},
    {"FastOpening", 0.03e-3, 300e6, 1},
    // Four jobs, a large container on a quarter of the processors.
    {"FourWorkers", 1e-3, 75e6, 4},
};

const TShape Shapes[] = {
    {"SmallOnes", Small(5000)},
    {"OneLarge", {512 * MiB}},
    {"LargeLast", Joined(Small(5000), {512 * MiB})},
    {"LargeFirst", Joined({160 * MiB}, Small(2000))},
};

INSTANTIATE_TEST_SUITE_P(Batches, TimeLeftTest,
                         ::testing::Combine(::testing::ValuesIn(Machines), ::testing::ValuesIn(Shapes)),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name;
                         });

// A batch held up (a container that will not open, a drive that hangs) has
// no rate to tell by once the last Window has seen nothing move.
TEST(TimeLeft, NothingIsToldOfABatchThatStalled)
{
    const TClock::time_point Start = TClock::now();
    TTimeLeft Left(3, Start);
    Left.Sized({KiB, KiB, KiB});
    Left.Started(0, Start);
    Left.Finished(0, At(Start, 0.1));
    EXPECT_TRUE(Left.Seconds(At(Start, 1)));
    for (double Now = 1.5; Now < 10; Now += 0.5)
        Left.Seconds(At(Start, Now));
    EXPECT_FALSE(Left.Seconds(At(Start, 10)));
    // It moves again: the rate is the window's.
    Left.Started(1, At(Start, 10));
    Left.Finished(1, At(Start, 10.5));
    const std::optional<double> Again = Left.Seconds(At(Start, 11));
    ASSERT_TRUE(Again);
    EXPECT_NEAR(*Again, 5, 0.01);
}

} // namespace
