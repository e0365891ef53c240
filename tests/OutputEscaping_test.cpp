#include "OutputEscaping.h"

#include <gtest/gtest.h>

using namespace Zandorvik;

namespace {

struct TEscapeCase {
    std::string Name;
    std::string Text;
    std::string Shown;        // with backslashes escaped, as on POSIX
    std::string ShownWindows; // backslashes as they are
};

std::ostream& operator<<(std::ostream& Out, const TEscapeCase& Case)
{
    return Out << Case.Name;
}

class OutputEscapingTest : public ::testing::TestWithParam<TEscapeCase> {};

TEST_P(OutputEscapingTest, ShowsOnePathOnOneLineWithNoControlSequence)
{
    EXPECT_EQ(EscapeText(GetParam().Text, true), GetParam().Shown);
    EXPECT_EQ(EscapeText(GetParam().Text, false), GetParam().ShownWindows);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OutputEscapingTest,
    ::testing::Values(
        TEscapeCase{"Plain", "maps/map01.imd", "maps/map01.imd", "maps/map01.imd"},
        TEscapeCase{"LineBreaks", "a\nb\rc\td", "a\\nb\\rc\\td", "a\\nb\\rc\\td"},
        TEscapeCase{"ForgedLine", "x\nvictim.imd: Succeed!", "x\\nvictim.imd: Succeed!", "x\\nvictim.imd: Succeed!"},
        TEscapeCase{"Escape", "\x1b[2Jmap", "\\x1b[2Jmap", "\\x1b[2Jmap"},
        TEscapeCase{"OtherC0AndDel", std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f", "\\x00\\x01\\x1f\\x7f"},
        TEscapeCase{"C1AsItsBytes",
                    "a\xc2\x85"
                    "b\xc2\x9b",
                    "a\\xc2\\x85b\\xc2\\x9b", "a\\xc2\\x85b\\xc2\\x9b"},
        TEscapeCase{"JustAboveC1", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
        TEscapeCase{"WideCharacters", "\xe5\x9c\xb0\xf0\x9f\x98\x80", "\xe5\x9c\xb0\xf0\x9f\x98\x80",
                    "\xe5\x9c\xb0\xf0\x9f\x98\x80"},
        TEscapeCase{"LoneBytes",
                    "a\xff"
                    "b\x80",
                    "a\\xffb\\x80", "a\\xffb\\x80"},
        TEscapeCase{"CutSequence", "a\xe5\x9c", "a\\xe5\\x9c", "a\\xe5\\x9c"},
        TEscapeCase{"Overlong", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
        TEscapeCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        TEscapeCase{"PastUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
        TEscapeCase{"Backslash", "C:\\data\\a\\nb", "C:\\\\data\\\\a\\\\nb", "C:\\data\\a\\nb"}),
    [](const auto& Info) { return Info.param.Name; });

} // namespace
