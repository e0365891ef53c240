#include "BatchSummary.h"

#include "ContainerKind.h"
#include "Failures.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Zandorvik;

namespace {

// A read failure where the walk found an entry's data running past the end.
std::exception_ptr PlacedReadError()
{
    TWalkPlace Place;
    Place.Problem = TWalkProblem::DataPastEnd;
    Place.Entry = 3;
    Place.Count = 3;
    Place.Offset = 1893;
    Place.FileSize = 2286;
    Place.HeaderLength = 56;
    Place.DataLength = 5000;
    EReadError Failure;
    Failure.SetPlace(Place);
    return std::make_exception_ptr(Failure);
}

// One container's result as the worker gives it: S succeeded, W succeeded
// with a count of -5, M missing, E a folder opened without containers, N not
// available, R a read failure, P a read failure with its place.
TRebuildResult Result(const std::string& Path, char Kind)
{
    TRebuildResult Made;
    Made.ContainerPath = Path;
    const auto Outcome = [&](TRebuildOutcome Which) {
        Made.Outcome = Which;
        const TOutcomeMessage& Message = OutcomeMessage(Which);
        Made.Message = TDeferredMessage{Message.Text, Message.Caption, Message.Icon, {}};
    };
    switch (Kind) {
    case 'S':
        Outcome(TRebuildOutcome::Succeeded);
        break;
    case 'W':
        Outcome(TRebuildOutcome::Succeeded);
        Made.Warning = EmptyCountWarning(-5);
        break;
    case 'M':
        Outcome(TRebuildOutcome::FileMissing);
        break;
    case 'E':
        Outcome(TRebuildOutcome::FileMissing);
        Made.Message->Text = NoContainersText;
        break;
    case 'N':
        Outcome(TRebuildOutcome::NotAvailable);
        break;
    case 'P':
        Made.Failure = PlacedReadError();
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

const std::string Maps = "In C:\\maps:\n";
const std::string Missing = ": File Not Exists!\n\n";
const std::string Warning =
    ": warning: its count is -5, so its table holds no entry: the container may have been cut short"
    "\n\n";

class BatchSummary : public testing::TestWithParam<TSummaryCase> {};

TEST_P(BatchSummary, NamesEachFailureAndWarningAndCountsTheSuccesses)
{
    EXPECT_EQ(BatchSummaryText(GetParam().Results), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchSummary,
    testing::Values(
        TSummaryCase{"OneFailureAmongThree", Batch("SRS"), Maps + "map1.imd: Stream read error.\n\n2 of 3 succeeded."},
        TSummaryCase{"EachKindInOrder", Batch("MSNR"),
                     Maps + "map0.imd" + Missing +
                         "map2.imd: This file is not available!\n\n"
                         "map3.imd: Stream read error.\n\n1 of 4 succeeded."},
        TSummaryCase{"NoneSucceeded", Batch("MM"),
                     Maps + "map0.imd" + Missing + "map1.imd" + Missing + "0 of 2 succeeded."},
        // However many fail, each has its line.
        TSummaryCase{"EveryFailureNamed", Batch("MMMMMSMMMMMRRS"),
                     Maps + "map0.imd" + Missing + "map1.imd" + Missing + "map2.imd" + Missing + "map3.imd" + Missing +
                         "map4.imd" + Missing + "map6.imd" + Missing + "map7.imd" + Missing + "map8.imd" + Missing +
                         "map9.imd" + Missing + "map10.imd" + Missing +
                         "map11.imd: Stream read error.\n\nmap12.imd: Stream read error.\n\n2 of 14 succeeded."},
        TSummaryCase{"WhereTheWalkFailed", Batch("SP"),
                     Maps + "map1.imd: Stream read error. Entry 3 of 3, at offset 1893 (0x765): its 5000 data bytes "
                            "run past the end of the 2286-byte file.\n\n1 of 2 succeeded."},
        // A warned container counts as a success, and is listed as a
        // warning, in its place among the failures.
        TSummaryCase{"WarningsAmongFailures", Batch("MWSW"),
                     Maps + "map0.imd" + Missing + "map1.imd" + Warning + "map3.imd" + Warning + "3 of 4 succeeded."},
        TSummaryCase{"WarningAlone", Batch("SW"), Maps + "map1.imd" + Warning + "2 of 2 succeeded."},
        // Paths given one by one keep the order given, f10 before f2 too;
        // where the folder changes, its name comes first.
        TSummaryCase{"FoldersInTheOrderGiven",
                     {Result("C:\\maps\\f10.imd", 'M'), Result("C:\\maps\\f2.imd", 'M'),
                      Result("C:\\mods\\f2.imd", 'M'), Result("C:\\mods\\ok.imd", 'S'), Result("C:\\game\\empty", 'E'),
                      Result("C:\\maps\\f3.imd", 'M')},
                     Maps + "f10.imd" + Missing + "f2.imd" + Missing + "In C:\\mods:\nf2.imd" + Missing +
                         "In C:\\game:\nempty: no .imd or .fmb files in this folder\n\n" + Maps + "f3.imd" + Missing +
                         "1 of 6 succeeded."},
        // The folder is what comes before the last separator of either
        // kind; a path with none, or one that ends in one, is named whole.
        TSummaryCase{
            "NamesOfEveryForm",
            {Result("relative.imd", 'M'), Result("C:/maps/sub\\mixed.fmb", 'M'), Result("C:\\maps\\", 'M'),
             Result("C:\\root.imd", 'M'), Result("\\\\server\\share\\x.imd", 'M'), Result("D:\\my maps\\a b.imd", 'S')},
            "relative.imd" + Missing + "In C:/maps/sub:\nmixed.fmb" + Missing + "C:\\maps\\" + Missing +
                "In C:\\:\nroot.imd" + Missing + "In \\\\server\\share:\nx.imd" + Missing + "1 of 6 succeeded."}),
    [](const testing::TestParamInfo<TSummaryCase>& Info) { return Info.param.Name; });

// The plain "Succeed!" box only when nothing calls for a line.
TEST(BatchSummary, WentWellOnlyWithoutFailuresAndWarnings)
{
    EXPECT_TRUE(BatchWentWell(Batch("SS")));
    EXPECT_FALSE(BatchWentWell(Batch("SW")));
    EXPECT_FALSE(BatchWentWell(Batch("SM")));
    EXPECT_FALSE(BatchWentWell(Batch("RS")));
}

} // namespace
