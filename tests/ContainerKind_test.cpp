/*
 * Checks three things. First, recognizing a container from a file's first bytes needs the exact
 * four-byte magic, with case and trailing space included. Second, the explanation for an
 * unrecognized file names either its short length or its leading bytes. Third, container names are
 * accepted by extension only. Each parameterized suite names its test instances after the case's
 * Name field.
 */
#include "ContainerKind.h"
#include "Containers.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zandorvik;
using ZandorvikTest::F;
using ZandorvikTest::I;

namespace {

// One recognition case: the bytes fed in, the expected kind name (or none) and the expected header
// length.
struct TKindCase {
    const char* Name;
    std::string FirstBytes;
    const char* Kind; // nullptr for none
    // Compared only when Kind is non-null, so cases expecting no kind just put 0 here.
    int HeaderLength;
};

class RecognizeKindTest : public ::testing::TestWithParam<TKindCase> {};

} // namespace

TEST_P(RecognizeKindTest, MatchesTheMagicExactly)
{
    const TKindCase& Case = GetParam();
    // Passing data() with size() keeps embedded NUL bytes as input, which the NulForSpace case
    // depends on.
    const auto Kind =
        RecognizeKind(reinterpret_cast<const unsigned char*>(Case.FirstBytes.data()), Case.FirstBytes.size());
    if (!Case.Kind) {
        EXPECT_FALSE(Kind);
        return;
    }
    // ASSERT stops the test here, so Kind is never dereferenced when nothing was recognized.
    ASSERT_TRUE(Kind);
    // EXPECT_STREQ compares the name's text, not the pointers.
    EXPECT_STREQ(Kind->Name, Case.Kind);
    EXPECT_EQ(Kind->HeaderLength, Case.HeaderLength);
}

// Bytes after the magic still match. A changed case, a replaced or shifted space, or fewer than
// four bytes all match nothing. Case names must be unique identifiers, since the lambda uses them
// as test names.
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

// Why a file is of neither kind, in the words of what it starts with.
struct TDetailCase {
    const char* Name;
    std::string FirstBytes;
    const char* Detail;
};

class NotAvailableDetailTest : public ::testing::TestWithParam<TDetailCase> {};

TEST_P(NotAvailableDetailTest, SaysWhatTheFileStartsWith)
{
    const TDetailCase& Case = GetParam();
    EXPECT_EQ(
        NotAvailableDetail(reinterpret_cast<const unsigned char*>(Case.FirstBytes.data()), Case.FirstBytes.size()),
        Case.Detail);
}

// Fewer than four bytes gives a count, with "byte" in the singular for one. Printable starts are
// quoted and others are shown as hex. A start close to one magic names that kind.
INSTANTIATE_TEST_SUITE_P(
    Files, NotAvailableDetailTest,
    ::testing::Values(
        TDetailCase{"Empty", "", "The file is empty."},
        TDetailCase{"ThreeBytes", "IMD",
                    "The file holds only 3 bytes; a container starts with the 4 bytes \"IMD \" or \"FMB \"."},
        TDetailCase{"OneByte", "I",
                    "The file holds only 1 byte; a container starts with the 4 bytes \"IMD \" or \"FMB \"."},
        TDetailCase{"LowerCaseImd", "imd ",
                    "It starts with \"imd \", where an IMD container starts with \"IMD \" (upper case, then a "
                    "space)."},
        TDetailCase{"FmbWithoutTheSpace", "FMBX",
                    "It starts with \"FMBX\", where an FMB container starts with \"FMB \" (upper case, then a "
                    "space)."},
        TDetailCase{"NulForSpace", std::string("IMD\0", 4),
                    "It starts with the bytes 49 4D 44 00, where an IMD container starts with \"IMD \" (upper "
                    "case, then a space)."},
        TDetailCase{"Zip", "PK\x03\x04",
                    "It starts with the bytes 50 4B 03 04, where a container starts with \"IMD \" or \"FMB \"."},
        TDetailCase{"Text", "nope", "It starts with \"nope\", where a container starts with \"IMD \" or \"FMB \"."}),
    [](const ::testing::TestParamInfo<TDetailCase>& Info) { return Info.param.Name; });

// The containers of a folder are its .imd and .fmb files, whatever the case of
// the extension; a name that merely holds one, or is one, is not.
TEST(IsContainerName, TakesBothExtensionsInAnyCaseAndNothingElse)
{
    // Includes a bare ".imd" and a stem of non-ASCII bytes with a mixed-case extension.
    for (const char* Name : {"a.imd", "b.fmb", "C.IMD", "m1.Fmb", ".imd", "\xe5\x9c\xb0\xe5\x9b\xbe.iMd"})
        EXPECT_TRUE(IsContainerName(Name)) << Name;
    // Rejects an extension without its dot, a further suffix, a longer extension, an underscore
    // instead of the dot, and the empty name.
    for (const char* Name : {"imd", "fmb", "a.imd.bak", "a.imdx", "a_imd", "notes.txt", "a.tbl", ""})
        EXPECT_FALSE(IsContainerName(Name)) << Name;
}
