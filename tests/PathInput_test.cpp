#include "PathInput.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TPathCase {
    const char* Name;
    std::wstring Text;
    std::wstring Path;
};

void PrintTo(const TPathCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PathInput : public testing::TestWithParam<TPathCase> {};

TEST_P(PathInput, GivesPathForRebuild)
{
    EXPECT_EQ(Zandorvik::PathFromInput(GetParam().Text), GetParam().Path);
}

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

} // namespace
