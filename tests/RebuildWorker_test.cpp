#include "RebuildWorker.h"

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
    const TBuiltContainer Imd = MakeContainer("IMD ", 56, {{Filler(40, 1), 2}, {Filler(9, 5), 0}});
    const TBuiltContainer Fmb = MakeContainer("FMB ", 28, {});
    WriteFile(Dir / "b.imd", Imd.Bytes);
    WriteFile(Dir / "cut.imd", MakeContainer("IMD ", 56, {{Filler(3, 1), 0}}, 2).Bytes);
    WriteFile(Dir / "text.fmb", Text("plain text"));
    WriteFile(Dir / "a.fmb", Fmb.Bytes);
    const std::vector<std::string> Paths = {Dir / "b.imd", Dir / "missing.imd", Dir / "cut.imd", Dir / "text.fmb",
                                            Dir / "a.fmb"};

    TRebuildWorker Worker(Paths);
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

// Cancelled before its thread gets to a container, a batch runs none, and
// its worker goes without waiting for them.
TEST(RebuildWorker, CancelledBatchLeavesTheRestUnrun)
{
    TTempDir Dir;
    std::vector<std::string> Paths;
    for (int Index = 0; Index < 200; ++Index) {
        Paths.push_back(Dir / ("map" + std::to_string(Index) + ".fmb"));
        WriteFile(Paths.back(), MakeContainer("FMB ", 28, {}).Bytes);
    }
    TRebuildWorker Worker(Paths);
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
