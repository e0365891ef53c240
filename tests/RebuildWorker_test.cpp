#include "RebuildWorker.h"

#include "ContainerKind.h"
#include "Processors.h"
#include "TableFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

// Waits for the worker's thread as the window does, by asking.
std::vector<TRebuildResult> WaitForResults(TRebuildWorker& Worker)
{
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Worker.Finished() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(Worker.Finished()) << "the batch did not finish within 30 s";
    return Worker.Finish();
}

// Each container in the order given, each with the outcome its own click
// would have had: a failure among them stops none of the others.
TEST(RebuildWorker, RunsEachContainerInOrderWithItsOwnOutcome)
{
    TTempDir Dir;
    const TBuiltContainer Imd = MakeContainer("IMD ", I, {{Filler(40, 1), 2}, {Filler(9, 5), 0}});
    const TBuiltContainer Fmb = MakeContainer("FMB ", F, {});
    WriteFile(Dir / "b.imd", Imd.Bytes);
    WriteFile(Dir / "cut.imd", MakeContainer("IMD ", I, {{Filler(3, 1), 0}}, 2).Bytes);
    WriteFile(Dir / "text.fmb", Text("plain text"));
    WriteFile(Dir / "a.fmb", Fmb.Bytes);
    const std::vector<std::string> Paths = {Dir / "b.imd", Dir / "missing.imd", Dir / "cut.imd", Dir / "text.fmb",
                                            Dir / "a.fmb"};

    TRebuildWorker Worker(Paths, UsableProcessors());
    const std::vector<TRebuildResult> Results = WaitForResults(Worker);

    struct TExpected {
        TRebuildOutcome Outcome;
        bool Failed;
        std::string Text;
    };
    const TExpected Expected[] = {
        {TRebuildOutcome::Succeeded, false, ""},
        {TRebuildOutcome::FileMissing, false, "File Not Exists!"},
        {TRebuildOutcome::Cancelled, true, "Stream read error."}, // a failure has no outcome
        {TRebuildOutcome::NotAvailable, false, "This file is not available!"},
        {TRebuildOutcome::Succeeded, false, ""},
    };
    ASSERT_EQ(Results.size(), Paths.size());
    for (std::size_t Index = 0; Index < Paths.size(); ++Index) {
        SCOPED_TRACE(Paths[Index]);
        EXPECT_EQ(Results[Index].ContainerPath, Paths[Index]);
        EXPECT_EQ(static_cast<bool>(Results[Index].Failure), Expected[Index].Failed);
        if (!Expected[Index].Failed) {
            EXPECT_EQ(Results[Index].Outcome, Expected[Index].Outcome);
            ASSERT_TRUE(Results[Index].Message) << "no box for the outcome";
            EXPECT_EQ(Results[Index].Message->Text, OutcomeMessage(Expected[Index].Outcome).Text);
        }
        EXPECT_EQ(ResultText(Results[Index]), Expected[Index].Text);
    }
    EXPECT_EQ(Inflate(SplitTableFile(ReadFile(Dir / "b.tbl")).Stream), Imd.Packed);
    EXPECT_EQ(Inflate(SplitTableFile(ReadFile(Dir / "a.tbl")).Stream), Fmb.Packed);
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"a.fmb", "a.tbl", "b.imd", "b.tbl", "cut.imd", "text.fmb"}));

    const TBatchProgress Progress = Worker.LastProgress();
    EXPECT_EQ(Progress.ContainersDone, Paths.size());
    EXPECT_EQ(Progress.ContainerCount, Paths.size());
}

// What the walk found beside the outcome: a count that packs nothing in a
// container that holds more than its magic and its count, bytes before the
// count that no entry covers, and where a failed walk met its container; a
// negative count where an entry could lie fails.
TEST(RebuildWorker, KeepsWarningsAndWhereTheWalkFailed)
{
    TTempDir Dir;
    WriteFile(Dir / "negative.imd", MakeContainer("IMD ", I, {{Filler(40, 1), 0}}, -5).Bytes);
    WriteFile(Dir / "negative.tbl", Text("old table"));
    WriteFile(Dir / "zero.fmb", MakeContainer("FMB ", F, {{Filler(10, 1), 0}}, 0).Bytes);
    WriteFile(Dir / "bare.fmb", MakeContainer("FMB ", F, {}).Bytes);
    WriteFile(Dir / "whole.imd", MakeContainer("IMD ", I, {{Filler(40, 1), 0}}).Bytes);
    WriteFile(Dir / "cut.imd", MakeContainer("IMD ", I, {{Filler(3, 1), 0}}, 2).Bytes);
    WriteFile(Dir / "short.fmb", MakeContainer("FMB ", F, {{Filler(10, 1), 10}}, 1).Bytes);
    const std::vector<std::string> Paths = {Dir / "negative.imd", Dir / "zero.fmb", Dir / "bare.fmb",
                                            Dir / "whole.imd",    Dir / "cut.imd",  Dir / "short.fmb"};

    TRebuildWorker Worker(Paths, UsableProcessors());
    const std::vector<TRebuildResult> Results = WaitForResults(Worker);

    ASSERT_EQ(Results.size(), Paths.size());
    EXPECT_EQ(ResultText(Results[0], true),
              "Stream read error. The count, at offset 100 (0x64), is -5, and a count cannot be negative: the "
              "container looks cut short, its last 4 bytes not being a count.");
    EXPECT_EQ(ReadFile(Dir / "negative.tbl"), Text("old table"));
    EXPECT_EQ(Results[1].Outcome, TRebuildOutcome::Succeeded);
    EXPECT_EQ(Results[1].Warning, EmptyCountWarning(0));
    // Nothing but the magic and the count: nothing was cut off.
    EXPECT_EQ(Results[2].Warning, "");
    EXPECT_EQ(Results[3].Warning, "");
    // The failure's own text stays as its box shows it; the place follows
    // only where asked for.
    EXPECT_EQ(Results[4].Warning, "");
    EXPECT_EQ(ResultText(Results[4]), "Stream read error.");
    EXPECT_EQ(ResultText(Results[4], true),
              "Stream read error. The container looks cut short, its last 4 bytes not being a count: 2 entries of a "
              "56-byte header each would not fit in its 67 bytes. Its last whole entry is entry 1, at offset 4 (0x4); "
              "the file ends at offset 67 (0x43), inside the header of entry 2, which starts at offset 63 (0x3f).");
    EXPECT_EQ(Results[5].Outcome, TRebuildOutcome::Succeeded);
    EXPECT_EQ(Results[5].Warning, "its count is 1, and the 10 bytes from offset 42 (0x2a) up to the count belong to "
                                  "no entry: the count may be too small, or the container cut short");
}

// A path that stands for no container (a folder that held none, a part of
// a tree that could not be read) ends with its text and is not rebuilt; any
// other path that names no file keeps its box.
TEST(RebuildWorker, PathsStandingForNoContainerEndWithTheirText)
{
    TTempDir Dir;
    MakeDirectory(Dir / "dropped");
    MakeDirectory(Dir / "typed");
    WriteFile(Dir / "unread.imd", MakeContainer("IMD ", I, {}).Bytes);
    const std::vector<std::string> Paths = {Dir / "dropped", Dir / "typed", Dir / "absent.imd", Dir / "unread.imd"};
    const std::string Unread = "Cannot open file \"" + Dir / "unread.imd" + "\". Permission denied.";

    TRebuildWorker Worker(Paths, UsableProcessors(),
                          {{Dir / "dropped", NoContainersText}, {Dir / "unread.imd", Unread}});
    const std::vector<TRebuildResult> Results = WaitForResults(Worker);

    ASSERT_EQ(Results.size(), Paths.size());
    const std::string Texts[] = {NoContainersText, "File Not Exists!", "File Not Exists!", Unread};
    for (std::size_t Index = 0; Index < Paths.size(); ++Index) {
        SCOPED_TRACE(Paths[Index]);
        EXPECT_EQ(Results[Index].Outcome, TRebuildOutcome::FileMissing);
        ASSERT_TRUE(Results[Index].Message);
        EXPECT_EQ(Results[Index].Message->Text, Texts[Index]);
        EXPECT_EQ(Results[Index].Message->Caption, "Error");
        EXPECT_EQ(Results[Index].Message->Icon, TMessageIcon::Stop);
        EXPECT_EQ(ResultText(Results[Index]), Texts[Index]);
    }
    EXPECT_FALSE(PathExists(Dir / "unread.tbl"));
}

// Cancelled before its thread gets to a container, a batch runs none, and
// its worker goes without waiting for them.
TEST(RebuildWorker, CancelledBatchLeavesTheRestUnrun)
{
    TTempDir Dir;
    std::vector<std::string> Paths;
    for (int Index = 0; Index < 200; ++Index) {
        Paths.push_back(Dir / ("map" + std::to_string(Index) + ".fmb"));
        WriteFile(Paths.back(), MakeContainer("FMB ", F, {}).Bytes);
    }
    TRebuildWorker Worker(Paths, UsableProcessors());
    Worker.Cancel();
    const std::vector<TRebuildResult> Results = WaitForResults(Worker);

    ASSERT_LT(Results.size(), Paths.size()) << "a cancelled batch ran to its end";
    std::size_t Tables = 0;
    for (const std::string& Name : Dir.Names())
        Tables += Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".tbl") == 0;
    // Only a run that had started before the cancel can have finished.
    EXPECT_LE(Tables, Results.size());
}

} // namespace
