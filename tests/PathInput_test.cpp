/*
 * Checks how Zandorvik::PathFromInput turns the text typed or pasted into the path box into one
 * path, and how PathsFromInput splits that text into a list. Each case runs through a
 * value-parameterised gtest suite named by its Name field. The cases pin down the quote rule: only
 * one pair of quotes wrapping the whole text is dropped. A text splits into several paths only
 * when it is nothing but quoted paths separated by whitespace; anything else stays one path under
 * the single-pair rule.
 */
#include "PathInput.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One expectation: the raw box text and the one path PathFromInput must return for it. Name is
// also the gtest case name, so it must be a valid identifier and unique within the suite.
struct TPathCase {
    const char* Name;
    std::wstring Text;
    std::wstring Path;
};

// Lets gtest show a failing case by its name alone rather than by its wide strings.
void PrintTo(const TPathCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PathInput : public testing::TestWithParam<TPathCase> {};

TEST_P(PathInput, GivesPathForRebuild)
{
    EXPECT_EQ(Zandorvik::PathFromInput(GetParam().Text), GetParam().Path);
}

// L"\"\"map01.imd\"\"" loses only its outer pair and gives L"\"map01.imd\"". A quote at one end
// only, or quotes with a space outside them, leave the text as it was.
INSTANTIATE_TEST_SUITE_P(
    Text, PathInput,
    testing::Values(TPathCase{"Plain", L"C:\\maps\\map01.imd", L"C:\\maps\\map01.imd"},
                    TPathCase{"CopiedAsPath", L"\"C:\\my maps\\map01.imd\"", L"C:\\my maps\\map01.imd"},
                    TPathCase{"OnlyOnePairGoes", L"\"\"map01.imd\"\"", L"\"map01.imd\""},
                    TPathCase{"QuotesAloneGiveEmptyPath", L"\"\"", L""}, TPathCase{"SingleQuoteStays", L"\"", L"\""},
                    TPathCase{"OpeningQuoteOnlyStays", L"\"map01.imd", L"\"map01.imd"},
                    TPathCase{"ClosingQuoteOnlyStays", L"map01.imd\"", L"map01.imd\""},
                    TPathCase{"SpacesOutsideQuotesKeepThem", L" \"map01.imd\" ", L" \"map01.imd\" "},
                    TPathCase{"QuotesInsideStay", L"a\"b\".imd", L"a\"b\".imd"}, TPathCase{"Empty", L"", L""}),
    [](const testing::TestParamInfo<TPathCase>& Info) { return Info.param.Name; });

// One list expectation: the box text and the paths PathsFromInput must return for it, in order and
// with repeats kept.
struct TListCase {
    const char* Name;
    std::wstring Text;
    std::vector<std::wstring> Paths;
};

void PrintTo(const TListCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PathList : public testing::TestWithParam<TListCase> {};

TEST_P(PathList, GivesPathsInOrder)
{
    EXPECT_EQ(Zandorvik::PathsFromInput(GetParam().Text), GetParam().Paths);
}

// The box's text for paths that come from elsewhere reads back as those paths.
TEST_P(PathList, TextOfItsPathsReadsBackTheSame)
{
    const std::vector<std::wstring>& Paths = GetParam().Paths;
    // Every expected list is fed back through InputFromPaths. This includes single paths that hold
    // quotes and spaces, such as L"a.imd\" \"b\"c.imd", so InputFromPaths must write them in a
    // form that reads back as that one path.
    EXPECT_EQ(Zandorvik::PathsFromInput(Zandorvik::InputFromPaths(Paths)), Paths);
}

// Empty or spaces-only text still gives one path, not an empty list. A leading or trailing space,
// a bare path among quoted ones, or an empty pair makes the text not a whole list. It then stays
// one path, losing its outermost quotes only when they wrap the whole text.
INSTANTIATE_TEST_SUITE_P(
    Text, PathList,
    testing::Values(
        TListCase{"TwoQuoted", L"\"C:\\maps\\a.imd\" \"C:\\maps\\b.imd\"", {L"C:\\maps\\a.imd", L"C:\\maps\\b.imd"}},
        TListCase{"SpacesInsidePaths",
                  L"\"C:\\my maps\\a 1.imd\" \"D:\\b 2.fmb\"",
                  {L"C:\\my maps\\a 1.imd", L"D:\\b 2.fmb"}},
        TListCase{"TabsLineBreaksAndRunsOfSpaces",
                  L"\"a.imd\"\t\"b.imd\"\r\n\"c.fmb\"   \"d.imd\"",
                  {L"a.imd", L"b.imd", L"c.fmb", L"d.imd"}},
        TListCase{"OrderKeptAndRepeatsKept", L"\"b.imd\" \"a.imd\" \"b.imd\"", {L"b.imd", L"a.imd", L"b.imd"}},
        TListCase{"OneQuotedIsOnePath", L"\"C:\\my maps\\map01.imd\"", {L"C:\\my maps\\map01.imd"}},
        TListCase{"BarePathWithSpacesIsOnePath", L"C:\\my maps\\a.imd b.imd", {L"C:\\my maps\\a.imd b.imd"}},
        TListCase{"SpacesAloneAreOnePath", L"   ", {L"   "}}, TListCase{"EmptyIsOneEmptyPath", L"", {L""}},
        // Whatever is not a whole list is one path, with today's rule for quotes.
        TListCase{"NoSeparatorBetweenPairs", L"\"a.imd\"\"b.imd\"", {L"a.imd\"\"b.imd"}},
        TListCase{"EmptyPairInList", L"\"a.imd\" \"\" \"b.imd\"", {L"a.imd\" \"\" \"b.imd"}},
        TListCase{"SpaceBeforeList", L" \"a.imd\" \"b.imd\"", {L" \"a.imd\" \"b.imd\""}},
        TListCase{"SpaceAfterList", L"\"a.imd\" \"b.imd\" ", {L"\"a.imd\" \"b.imd\" "}},
        TListCase{"BarePathInList", L"\"a.imd\" b.imd \"c.imd\"", {L"a.imd\" b.imd \"c.imd"}},
        TListCase{"UnclosedLastPair", L"\"a.imd\" \"b.imd", {L"\"a.imd\" \"b.imd"}},
        TListCase{"QuoteInsideLastPath", L"\"a.imd\" \"b\"c.imd\"", {L"a.imd\" \"b\"c.imd"}}),
    [](const testing::TestParamInfo<TListCase>& Info) { return Info.param.Name; });

} // namespace
