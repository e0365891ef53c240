#include "OutputEscaping.h"

#include <gtest/gtest.h>

using namespace Zandorvik;

namespace {

// One input and its expected rendering under each setting of EscapeText's boolean. Name becomes
// the gtest case name, so it may hold only letters, digits and underscores.
struct TEscapeCase {
    std::string Name;
    std::string Text;
    std::string Shown;        // with backslashes escaped, as on POSIX
    std::string ShownWindows; // backslashes as they are
};

// Lets gtest print a failing case by its name rather than by its raw bytes, which may hold control
// characters.
std::ostream& operator<<(std::ostream& Out, const TEscapeCase& Case)
{
    return Out << Case.Name;
}

class OutputEscapingTest : public ::testing::TestWithParam<TEscapeCase> {};

TEST_P(OutputEscapingTest, ShowsOnePathOnOneLineWithNoControlSequence)
{
    // The two expectations differ only in the Backslash case. With true, a literal backslash
    // followed by n becomes doubled, so it cannot be mistaken for the escape a real line break
    // produces.
    EXPECT_EQ(EscapeText(GetParam().Text, true), GetParam().Shown);
    EXPECT_EQ(EscapeText(GetParam().Text, false), GetParam().ShownWindows);
}

// The last argument names each instance after its case's Name.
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
        TEscapeCase{"Backslash", "C:\\data\\a\\nb", "C:\\\\data\\\\a\\\\nb", "C:\\data\\a\\nb"},
        // "map\u202egmi.fmb" shows as "mapbmf.imd" on a terminal.
        TEscapeCase{"RightToLeftOverride", "map\xe2\x80\xaegmi.fmb", "map\\xe2\\x80\\xaegmi.fmb",
                    "map\\xe2\\x80\\xaegmi.fmb"},
        TEscapeCase{"BidirectionalControls", "\xe2\x80\xaa\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa9\xd8\x9c",
                    "\\xe2\\x80\\xaa\\xe2\\x80\\xad\\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xd8\\x9c",
                    "\\xe2\\x80\\xaa\\xe2\\x80\\xad\\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xd8\\x9c"},
        TEscapeCase{"InvisibleFormatCharacters",
                    "a\xe2\x80\x8b"
                    "b\xe2\x80\x8f"
                    "c\xe2\x81\xa0\xef\xbb\xbf\xc2\xad\xf3\xa0\x80\x81",
                    "a\\xe2\\x80\\x8bb\\xe2\\x80\\x8fc\\xe2\\x81\\xa0\\xef\\xbb\\xbf\\xc2\\xad\\xf3\\xa0\\x80\\x81",
                    "a\\xe2\\x80\\x8bb\\xe2\\x80\\x8fc\\xe2\\x81\\xa0\\xef\\xbb\\xbf\\xc2\\xad\\xf3\\xa0\\x80\\x81"},
        // Their neighbours are visible: a dash, an ellipsis, a word joiner's
        // unassigned neighbour, and Arabic letters.
        TEscapeCase{"NeighboursOfFormatCharacters", "\xe2\x80\x90\xe2\x80\xa6\xe2\x81\xa5\xd8\xa8",
                    "\xe2\x80\x90\xe2\x80\xa6\xe2\x81\xa5\xd8\xa8", "\xe2\x80\x90\xe2\x80\xa6\xe2\x81\xa5\xd8\xa8"}),
    [](const auto& Info) { return Info.param.Name; });

// A text and the exact JSON string content JsonText must give for it, without the surrounding
// quotes that JsonPathMembers adds.
struct TJsonCase {
    std::string Name;
    std::string Text;
    std::string Json;
};

std::ostream& operator<<(std::ostream& Out, const TJsonCase& Case)
{
    return Out << Case.Name;
}

class JsonTextTest : public ::testing::TestWithParam<TJsonCase> {};

TEST_P(JsonTextTest, KeepsTheTextExactAndPrintable)
{
    // NotUtf8 shows the order of the two escapings. The stray byte first becomes the four
    // characters \xff, and JSON then doubles that backslash.
    EXPECT_EQ(JsonText(GetParam().Text), GetParam().Json);
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonTextTest,
                         ::testing::Values(TJsonCase{"Plain", "maps/m\xc3\xa9.imd", "maps/m\xc3\xa9.imd"},
                                           TJsonCase{"QuoteAndBackslash", "a\"b\\c", "a\\\"b\\\\c"},
                                           TJsonCase{"Controls", "\n\x1b\x7f\xc2\x85", "\\n\\u001b\\u007f\\u0085"},
                                           TJsonCase{"FormatCharacters",
                                                     "a\xe2\x80\xae\xe2\x81\xa6\xef\xbb\xbf\xd8\x9c",
                                                     "a\\u202e\\u2066\\ufeff\\u061c"},
                                           // Past U+FFFF, as JSON has it: a surrogate pair.
                                           TJsonCase{"TagCharacter", "\xf3\xa0\x80\x81", "\\udb40\\udc01"},
                                           TJsonCase{"NotUtf8", "a\xff", "a\\\\xff"}),
                         [](const auto& Info) { return Info.param.Name; });

TEST(JsonPathMembers, AddThePathsBytesWhereItIsNotUtf8)
{
    // Valid UTF-8 yields only the path member, with its bytes as they are.
    EXPECT_EQ(JsonPathMembers("path", "a/\xc3\xa9.imd"), "\"path\":\"a/\xc3\xa9.imd\"");
    // A file named with the four characters \xff and one named with the
    // byte 0xff print alike; only the second has its bytes.
    EXPECT_EQ(JsonPathMembers("path", "a\\xff"), "\"path\":\"a\\\\xff\"");
    // This and the previous path both print as a\\xff. Only path_bytes, the lowercase hex of every
    // byte (61 for a, then ff), tells them apart.
    EXPECT_EQ(JsonPathMembers("path", "a\xff"), "\"path\":\"a\\\\xff\",\"path_bytes\":\"61ff\"");
    // A cut-short sequence is not valid UTF-8 either. Each of its bytes is escaped, and both bytes
    // appear in path_bytes.
    EXPECT_EQ(JsonPathMembers("path", "\xe5\x9c"), "\"path\":\"\\\\xe5\\\\x9c\",\"path_bytes\":\"e59c\"");
}

} // namespace
