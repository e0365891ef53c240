#include "BatchSummary.h"

#include "Failures.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Zandorvik;

namespace {

// One container's result as the worker gives it: S succeeded, M missing,
// N not available, R a read failure.
TRebuildResult Result(const std::string& Path, char Kind)
{
    TRebuildResult Made;
    Made.ContainerPath = Path;
    const auto Outcome = [&](TRebuildOutcome Which) {
        Made.Outcome = Which;
        const TOutcomeMessage& Message = OutcomeMessage(Which);
        Made.Message = TDeferredMessage{Message.Text, Message.Caption, Message.Icon};
    };
    switch (Kind) {
    case 'S':
        Outcome(TRebuildOutcome::Succeeded);
        break;
    case 'M':
        Outcome(TRebuildOutcome::FileMissing);
        break;
    case 'N':
        Outcome(TRebuildOutcome::NotAvailable);
        break;
    default:
        Made.Failure = std::make_exception_ptr(EReadError());
        break;
    }
    return Made;
}

struct TSummaryCase {
    const char* Name;
    std::vector<TRebuildResult> Results;
    std::string Text;
};

void PrintTo(const TSummaryCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Kinds[I] for a container named map<I>.imd in C:\maps.
std::vector<TRebuildResult> Batch(const std::string& Kinds)
{
    std::vector<TRebuildResult> Results;
    for (std::size_t Index = 0; Index < Kinds.size(); ++Index)
        Results.push_back(Result("C:\\maps\\map" + std::to_string(Index) + ".imd", Kinds[Index]));
    return Results;
}

class BatchSummary : public testing::TestWithParam<TSummaryCase> {};

TEST_P(BatchSummary, NamesEachFailureAndCountsTheSuccesses)
{
    EXPECT_EQ(BatchFailureText(GetParam().Results), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchSummary,
    testing::Values(
        TSummaryCase{"OneFailureAmongThree", Batch("SRS"), "map1.imd: Stream read error.\n\n2 of 3 succeeded."},
        TSummaryCase{"EachKindInOrder", Batch("MSNR"),
                     "map0.imd: File Not Exists!\nmap2.imd: This file is not available!\n"
                     "map3.imd: Stream read error.\n\n1 of 4 succeeded."},
        TSummaryCase{"NoneSucceeded", Batch("MM"),
                     "map0.imd: File Not Exists!\nmap1.imd: File Not Exists!\n\n0 of 2 succeeded."},
        TSummaryCase{"TenAreAllNamed", Batch("SMMMMMMMMMM"),
                     "map1.imd: File Not Exists!\nmap2.imd: File Not Exists!\nmap3.imd: File Not Exists!\n"
                     "map4.imd: File Not Exists!\nmap5.imd: File Not Exists!\nmap6.imd: File Not Exists!\n"
                     "map7.imd: File Not Exists!\nmap8.imd: File Not Exists!\nmap9.imd: File Not Exists!\n"
                     "map10.imd: File Not Exists!\n\n1 of 11 succeeded."},
        TSummaryCase{"PastTenAreCounted", Batch("MMMMMSMMMMMRRS"),
                     "map0.imd: File Not Exists!\nmap1.imd: File Not Exists!\nmap2.imd: File Not Exists!\n"
                     "map3.imd: File Not Exists!\nmap4.imd: File Not Exists!\nmap6.imd: File Not Exists!\n"
                     "map7.imd: File Not Exists!\nmap8.imd: File Not Exists!\nmap9.imd: File Not Exists!\n"
                     "map10.imd: File Not Exists!\nand 2 more\n\n2 of 14 succeeded."},
        // The file name is what follows the last separator of either kind;
        // a path with none, or one that ends in one, is named whole.
        TSummaryCase{"NamesOfEveryForm",
                     {Result("relative.imd", 'M'), Result("C:/maps/sub\\mixed.fmb", 'M'), Result("C:\\maps\\", 'M'),
                      Result("D:\\my maps\\a b.imd", 'S')},
                     "relative.imd: File Not Exists!\nmixed.fmb: File Not Exists!\nC:\\maps\\: File Not Exists!\n\n"
                     "1 of 4 succeeded."}),
    [](const testing::TestParamInfo<TSummaryCase>& Info) { return Info.param.Name; });

} // namespace
