#include "BatchProgress.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Zandorvik;

namespace {

using TClock = TBatchProgress::TClock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::int64_t MiB = 1024 * 1024;

TRebuildProgress Walked(std::int64_t Entries, std::int64_t Count, std::int64_t PackedBytes)
{
    TRebuildProgress Progress;
    Progress.EntriesWalked = Entries;
    Progress.EntryCount = Count;
    Progress.PackedBytes = PackedBytes;
    return Progress;
}

struct TLineCase {
    std::string Name;
    std::size_t Jobs;
    // What happens to the batch, given its start.
    std::function<void(TBatchProgress&, TClock::time_point)> Events;
    // When the line is drawn, after the start.
    milliseconds At;
    std::string Line;
    std::size_t Width = 79;
    // Whether the batch has found its containers' sizes, all of a MiB.
    bool Sized = true;
};

std::ostream& operator<<(std::ostream& Out, const TLineCase& Case)
{
    return Out << Case.Name;
}

class BatchProgressTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(BatchProgressTest, TellsWhatIsDoneAndWhatIsLeft)
{
    const TLineCase& Case = GetParam();
    const TClock::time_point Start = TClock::now();
    TBatchProgress Batch(Case.Jobs, Start);
    if (Case.Sized)
        Batch.Sized(std::vector<std::int64_t>(Case.Jobs, MiB));
    Case.Events(Batch, Start);
    const std::string Line = Batch.Line(Start + Case.At, seconds(1), Case.Width);
    EXPECT_EQ(Line, Case.Line);
    EXPECT_LE(Columns(Line), Case.Width);
}

const std::string LongName = std::string(60, 'd') + "/last.imd";
std::string Wide(int Count)
{
    std::string Text;
    for (int Index = 0; Index < Count; ++Index)
        Text += "\xe5\x9c\xb0"; // a character of three bytes, two columns wide
    return Text;
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchProgressTest,
    ::testing::Values(
        TLineCase{"NothingDoneYet", 3, [](TBatchProgress&, TClock::time_point) {}, milliseconds(0),
                  "0/3 done, 0 failed, 0.0 MiB/s"},
        TLineCase{"DoneFailedRateAndTimeLeft", 4,
                  [](TBatchProgress& Batch, TClock::time_point Start) {
                      Batch.Started(0, "a.imd", Start);
                      Batch.Update(0, Walked(2, 2, 2 * MiB), Start);
                      Batch.Finished(0, Start);
                      Batch.Delivered(true, Start);
                  },
                  seconds(2), "1/4 done, 1 failed, 1.0 MiB/s, 0:06 left"},
        // Until the sizes are known, a large container may be ahead.
        TLineCase{"NoTimeLeftWithoutTheSizes", 4,
                  [](TBatchProgress& Batch, TClock::time_point Start) {
                      Batch.Started(0, "a.imd", Start);
                      Batch.Update(0, Walked(2, 2, 2 * MiB), Start);
                      Batch.Finished(0, Start);
                  },
                  seconds(2), "1/4 done, 0 failed, 1.0 MiB/s", 79, false},
        // A job whose table waits to be put in place with others is done:
        // the count moves as each container finishes, not a group at a time.
        TLineCase{"FinishedNotDelivered", 2,
                  [](TBatchProgress& Batch, TClock::time_point Start) {
                      Batch.Started(0, "a.imd", Start);
                      Batch.Finished(0, Start);
                  },
                  seconds(1), "1/2 done, 0 failed, 0.0 MiB/s, 0:01 left"},
        // A job with no walk of its own (a folder that could not be read)
        // counts once it is delivered.
        TLineCase{"DeliveredWithoutAWalk", 2,
                  [](TBatchProgress& Batch, TClock::time_point Start) { Batch.Delivered(true, Start); }, seconds(3),
                  "1/2 done, 1 failed, 0.0 MiB/s, 0:03 left"},
        // A job that has run long is named with its percent, and its walk
        // counts for the rate and the time left.
        TLineCase{"ALongJobIsNamed", 2,
                  [](TBatchProgress& Batch, TClock::time_point Start) {
                      Batch.Started(0, "maps/big.imd", Start);
                      Batch.Update(0, Walked(1, 2, MiB), Start);
                  },
                  seconds(1), "0/2 done, 0 failed, 1.0 MiB/s, 0:03 left, maps/big.imd 50%"},
        TLineCase{"AYoungJobIsNot", 2,
                  [](TBatchProgress& Batch, TClock::time_point Start) {
                      Batch.Started(0, "a.imd", Start + milliseconds(500));
                      Batch.Update(0, Walked(1, 2, 0), Start + milliseconds(500));
                  },
                  seconds(1), "0/2 done, 0 failed, 0.0 MiB/s, 0:02 left"},
        // Of the jobs that have run long, the earliest, so that the name
        // does not jump between them; one that has told nothing yet has
        // walked nothing.
        TLineCase{"TheEarliestLongJob", 3,
                  [](TBatchProgress& Batch, TClock::time_point Start) {
                      Batch.Started(0, "a.imd", Start + milliseconds(1500));
                      Batch.Started(2, "c.imd", Start);
                      Batch.Started(1, "b.imd", Start + milliseconds(500));
                  },
                  seconds(2), "0/3 done, 0 failed, 0.0 MiB/s, b.imd 0%"},
        // Every walk over, the tables wait for the disk: no time left to tell.
        TLineCase{"AllWalked", 2,
                  [](TBatchProgress& Batch, TClock::time_point Start) {
                      Batch.Started(0, "a.imd", Start);
                      Batch.Finished(0, Start);
                      Batch.Started(1, "b.imd", Start);
                      Batch.Update(1, Walked(3, 3, MiB), Start);
                  },
                  seconds(1), "1/2 done, 0 failed, 1.0 MiB/s, b.imd 100%"},
        TLineCase{"NoCountIsAllWalked", 1,
                  [](TBatchProgress& Batch, TClock::time_point Start) {
                      Batch.Started(0, "a.imd", Start);
                      Batch.Update(0, Walked(0, 0, 0), Start);
                  },
                  seconds(1), "0/1 done, 0 failed, 0.0 MiB/s, a.imd 100%"},
        TLineCase{"HoursLeft", 100,
                  [](TBatchProgress& Batch, TClock::time_point Start) { Batch.Delivered(false, Start); }, seconds(3600),
                  "1/100 done, 0 failed, 0.0 MiB/s, 99:00:00 left"},
        TLineCase{"ALongNameKeepsItsEnd", 1,
                  [](TBatchProgress& Batch, TClock::time_point Start) { Batch.Started(0, LongName, Start); },
                  seconds(1), "0/1 done, 0 failed, 0.0 MiB/s, ..." + LongName.substr(LongName.size() - 42) + " 0%"},
        // Two columns for each wide character, and none cut in half.
        TLineCase{"AWideNameKeepsWholeCharacters", 1,
                  [](TBatchProgress& Batch, TClock::time_point Start) { Batch.Started(0, Wide(40), Start); },
                  seconds(1), "0/1 done, 0 failed, 0.0 MiB/s, ..." + Wide(21) + " 0%"},
        TLineCase{"NoRoomForAName", 1,
                  [](TBatchProgress& Batch, TClock::time_point Start) { Batch.Started(0, "a.imd", Start); }, seconds(1),
                  "0/1 done, 0 failed, 0.0 MiB/s", 40}),
    [](const auto& Info) { return Info.param.Name; });

TEST(BatchProgress, ColumnsCountCharactersAndWideOnesTwice)
{
    EXPECT_EQ(Columns(""), 0u);
    EXPECT_EQ(Columns("a.imd"), 5u);
    EXPECT_EQ(Columns("\xd0\x96.imd"), 5u);                 // Cyrillic: one column
    EXPECT_EQ(Columns("\xe5\x9c\xb0\xe5\x9b\xbe.imd"), 8u); // Chinese: two each
    EXPECT_EQ(Columns("\xf0\x9f\x98\x80"), 2u);             // an emoji
    EXPECT_EQ(Columns("\xe5\x9c"), 2u);                     // a cut character: each byte alone
}

} // namespace
