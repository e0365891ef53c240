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

// The containers of a folder are its .imd and .fmb files, whatever the case of
// the extension; a name that merely holds one, or is one, is not.
TEST(IsContainerName, TakesBothExtensionsInAnyCaseAndNothingElse)
{
    for (const char* Name : {"a.imd", "b.fmb", "C.IMD", "m1.Fmb", ".imd", "\xe5\x9c\xb0\xe5\x9b\xbe.iMd"})
        EXPECT_TRUE(IsContainerName(Name)) << Name;
    for (const char* Name : {"imd", "fmb", "a.imd.bak", "a.imdx", "a_imd", "notes.txt", "a.tbl", ""})
        EXPECT_FALSE(IsContainerName(Name)) << Name;
}
