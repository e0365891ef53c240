/*
 * Tests TSharedTables, which is built from a job count, a function giving each job's table key, a
 * function giving the job itself, and a check flag. Ended is called once per job, in batch order,
 * with whether that job passed. It returns a warning string, which these cases expect to be empty
 * except at the last job of a table that several distinct, present containers share. That warning
 * names the containers and says whose table the file now holds, or, when checking, which container
 * it is up to date for. Jobs and SharedOf only build the batch and wrap it.
 */
#include "SharedTables.h"

#include <gtest/gtest.h>

using namespace Zandorvik;

namespace {

// Jobs named by letter; each writes the table of its key's letter, and a
// container key of "" is the job's own name.
std::vector<TBatchJob> Jobs(const std::vector<std::pair<std::string, std::string>>& NameAndTable)
{
    std::vector<TBatchJob> All;
    for (const auto& [Name, Table] : NameAndTable)
        All.push_back({Name, Table + ".tbl", Table.empty() ? "" : Table, Name});
    return All;
}

// The shared tables of a batch of these jobs.
TSharedTables SharedOf(const std::vector<TBatchJob>& Batch, bool Check)
{
    // Both lambdas capture Batch by reference, so each caller keeps its Batch alive for as long as
    // the returned object is used.
    return TSharedTables(
        Batch.size(), [&](std::size_t Job) { return Batch[Job].TableKey; }, [&](std::size_t Job) { return Batch[Job]; },
        Check);
}

TEST(SharedTables, TheLastJobOfATableOfSeveralContainersWarns)
{
    const struct {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Jobs;
        bool Check;
        std::vector<bool> Passed;
        std::vector<std::string> Warnings; // after each job
    } Cases[] = {
        {"two, the later holds it",
         {{"x.imd", "x"}, {"y.imd", "y"}, {"x.fmb", "x"}},
         false,
         {true, true, true},
         {"", "", "warning: x.imd and x.fmb share the table x.tbl; it now holds x.fmb's"}},
        {"three, the last failed",
         {{"x.imd", "x"}, {"x.fmb", "x"}, {"x.IMD", "x"}},
         false,
         {true, true, false},
         {"", "", "warning: x.imd, x.fmb and x.IMD share the table x.tbl; it now holds x.fmb's"}},
        {"none rebuilt",
         {{"x.imd", "x"}, {"x.fmb", "x"}, {"x.IMD", "x"}},
         false,
         {false, false, false},
         {"", "", "warning: x.imd, x.fmb and x.IMD share the table x.tbl; none of them was rebuilt"}},
        {"checked",
         {{"x.imd", "x"}, {"x.fmb", "x"}},
         true,
         {false, true},
         {"", "warning: x.imd and x.fmb share the table x.tbl; it is up to date for x.fmb"}},
        {"checked, neither",
         {{"x.imd", "x"}, {"x.fmb", "x"}},
         true,
         {false, false},
         {"", "warning: x.imd and x.fmb share the table x.tbl; it is up to date for neither"}},
        {"one table each", {{"x.imd", "x"}, {"y.imd", "y"}}, false, {true, true}, {"", ""}},
        {"jobs that do no work", {{"x.imd", ""}, {"x.fmb", ""}}, false, {false, false}, {"", ""}},
    };
    // In "two, the later holds it" the x table is written by jobs 0 and 2. Both pass, so the
    // warning comes at job 2, and the later passing job, x.fmb, is the one whose table remains.
    for (const auto& Case : Cases) {
        const std::vector<TBatchJob> Batch = Jobs(Case.Jobs);
        TSharedTables Shared = SharedOf(Batch, Case.Check);
        for (std::size_t Job = 0; Job < Batch.size(); ++Job)
            EXPECT_EQ(Shared.Ended(Job, Case.Passed[Job]), Case.Warnings[Job]) << Case.Name << ", job " << Job;
    }
}

// The last field is the container identity: x.imd and ./x.imd are both "X", so they are one
// container, named by its first spelling.
TEST(SharedTables, OneContainerNamedTwiceIsNamedOnce)
{
    // Two spellings of x.imd, and x.fmb: the first spelling stands for both.
    std::vector<TBatchJob> Batch = {
        {"x.imd", "x.tbl", "x", "X"}, {"./x.imd", "./x.tbl", "x", "X"}, {"x.fmb", "x.tbl", "x", "F"}};
    TSharedTables Shared = SharedOf(Batch, false);
    EXPECT_EQ(Shared.Ended(0, true), "");
    EXPECT_EQ(Shared.Ended(1, true), "");
    // x.fmb failed, so the table still holds what the X jobs wrote, reported under the first
    // spelling x.imd.
    EXPECT_EQ(Shared.Ended(2, false), "warning: x.imd and x.fmb share the table x.tbl; it now holds x.imd's");

    // Without x.fmb only container X remains, so two jobs on one table warn of nothing.
    Batch.pop_back();
    TSharedTables Alone = SharedOf(Batch, false);
    EXPECT_EQ(Alone.Ended(0, true), "");
    EXPECT_EQ(Alone.Ended(1, true), "");
}

// Only containers that are there share a table: x.fmb x.imd with x.imd
// missing warns of nothing, and of three, the missing one is not named.
TEST(SharedTables, AMissingContainerSharesNothing)
{
    // The fifth field marks whether the container is there; x.imd is not, so x.fmb alone owns
    // x.tbl.
    std::vector<TBatchJob> Batch = {{"x.fmb", "x.tbl", "x", "F", true}, {"x.imd", "x.tbl", "x", "I", false}};
    TSharedTables Pair = SharedOf(Batch, false);
    EXPECT_EQ(Pair.Ended(0, true), "");
    EXPECT_EQ(Pair.Ended(1, false), "");

    // With x.IMD present two containers share the table; x.IMD passed last, so its table is the
    // one named, and the missing x.imd is left out.
    Batch.push_back({"x.IMD", "x.tbl", "x", "J", true});
    TSharedTables Three = SharedOf(Batch, false);
    EXPECT_EQ(Three.Ended(0, true), "");
    EXPECT_EQ(Three.Ended(1, false), "");
    EXPECT_EQ(Three.Ended(2, true), "warning: x.fmb and x.IMD share the table x.tbl; it now holds x.IMD's");
}

} // namespace
