#include "ContainerKind.h"
#include "Containers.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zandorvik;
using ZandorvikTest::F;
using ZandorvikTest::I;

namespace {

struct TKindCase {
    const char* Name;
    std::string FirstBytes;
    const char* Kind; // nullptr for none
    int HeaderLength;
};

class RecognizeKindTest : public ::testing::TestWithParam<TKindCase> {};

} // namespace

TEST_P(RecognizeKindTest, MatchesTheMagicExactly)
{
    const TKindCase& Case = GetParam();
    const auto Kind =
        RecognizeKind(reinterpret_cast<const unsigned char*>(Case.FirstBytes.data()), Case.FirstBytes.size());
    if (!Case.Kind) {
        EXPECT_FALSE(Kind);
        return;
    }
    ASSERT_TRUE(Kind);
    EXPECT_STREQ(Kind->Name, Case.Kind);
    EXPECT_EQ(Kind->HeaderLength, Case.HeaderLength);
}

INSTANTIATE_TEST_SUITE_P(Magics, RecognizeKindTest,
                         ::testing::Values(TKindCase{"Imd", "IMD ", "IMD", I}, TKindCase{"Fmb", "FMB ", "FMB", F},
                                           TKindCase{"ImdWithMoreBytes", "IMD \x01\x02", "IMD", I},
                                           TKindCase{"LowerCaseImd", "imd ", nullptr, 0},
                                           TKindCase{"MixedCaseImd", "Imd ", nullptr, 0},
                                           TKindCase{"LowerCaseFmb", "fmb ", nullptr, 0},
                                           TKindCase{"UnderscoreForSpace", "IMD_", nullptr, 0},
                                           TKindCase{"NulForSpace", std::string("IMD\0", 4), nullptr, 0},
                                           TKindCase{"SpaceFirst", " IMD", nullptr, 0},
                                           TKindCase{"ThreeBytes", "IMD", nullptr, 0},
                                           TKindCase{"NoBytes", "", nullptr, 0}),
                         [](const ::testing::TestParamInfo<TKindCase>& Info) { return Info.param.Name; });
