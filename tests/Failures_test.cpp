/*
 * Checks the text the failure types carry. FailureDisplayText adds a closing period unless the
 * message is empty or already ends in a byte at or below the period. TrimErrorText strips trailing
 * periods, spaces and control characters from system error text. Each failure class gives its
 * fixed or composed message through what() and is caught as EFailure.
 */
#include "Failures.h"

#include "Expectations.h"

#include <gtest/gtest.h>

using namespace Zandorvik;

namespace {

// One ending to check: Name becomes the test's suffix, Message goes in, and Shown is the text
// expected back.
struct TDisplayCase {
    const char* Name;
    const char* Message;
    const char* Shown;
};

class FailureDisplayTextTest : public ::testing::TestWithParam<TDisplayCase> {};

} // namespace

// By byte value, '/' (0x2F) lies above '.' (0x2E) and so gets a period, while '-' (0x2D) and '!'
// (0x21) do not; the last byte of the multi-byte character, 0xB0, counts as above it too.
TEST_P(FailureDisplayTextTest, AddsAClosingPeriodOnlyAfterCharactersAboveThePeriod)
{
    EXPECT_EQ(FailureDisplayText(GetParam().Message), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Endings, FailureDisplayTextTest,
                         ::testing::Values(TDisplayCase{"Letter", "Stream read error", "Stream read error."},
                                           TDisplayCase{"OneWord", "Error", "Error."},
                                           TDisplayCase{"Period", "Ends in a period.", "Ends in a period."},
                                           TDisplayCase{"Bang", "Ends in a bang!", "Ends in a bang!"},
                                           TDisplayCase{"Dash", "Ends in a dash-", "Ends in a dash-"},
                                           TDisplayCase{"Slash", "Ends in a slash/", "Ends in a slash/."},
                                           TDisplayCase{"Digit", "Ends in a digit 0", "Ends in a digit 0."},
                                           // a multi-byte character is above the period too
                                           TDisplayCase{"MultiByte", "\xe5\x9c\xb0", "\xe5\x9c\xb0."},
                                           TDisplayCase{"Empty", "", ""}),
                         [](const ::testing::TestParamInfo<TDisplayCase>& Info) { return Info.param.Name; });

TEST(TrimErrorText, RemovesTrailingPeriodsSpacesAndControlCharacters)
{
    EXPECT_EQ(TrimErrorText("The system cannot find the file specified.\r\n"),
              "The system cannot find the file specified");
    // Trimming goes on until none of the three kinds is left at the end, so periods, spaces, a tab
    // and a control byte mixed together all go.
    EXPECT_EQ(TrimErrorText("Access denied . . \t\x01"), "Access denied");
    EXPECT_EQ(TrimErrorText("No such file or directory"), "No such file or directory");
    // A period inside the text stays; only the end is trimmed.
    EXPECT_EQ(TrimErrorText("v1.0 failed"), "v1.0 failed");
    EXPECT_EQ(TrimErrorText(". \r\n"), "");
}

TEST(Failures, CarryTheirExactMessagesAndCause)
{
    EXPECT_STREQ(EReadError().what(), "Stream read error");
    EXPECT_STREQ(EWriteError().what(), "Stream write error");
    EXPECT_STREQ(EOutOfMemory().what(), "Out of memory");
    EXPECT_STREQ(EOutOfMemory(MemoryStreamExpandMessage).what(), "Out of memory while expanding memory stream");
    EXPECT_STREQ(ECompressionError().what(), "Error");
    // The path is quoted and followed by a period and a space, then the system text trimmed of its
    // period and newline.
    EXPECT_STREQ(EFOpenError("/d/x.imd", "Permission denied.\n").what(),
                 "Cannot open file \"/d/x.imd\". Permission denied");
    EXPECT_STREQ(EFCreateError("/d/x.tbl", "Is a directory").what(), "Cannot create file \"/d/x.tbl\". Is a directory");
}

// The front ends catch one type: every failure is an EFailure that keeps its text.
TEST(Failures, AreCaughtAsEFailureWithTheirMessage)
{
    EXPECT_THROW_MSG(throw EReadError(), EFailure, "Stream read error");
    EXPECT_THROW_MSG(throw EOutOfMemory(), EFailure, "Out of memory");
    EXPECT_THROW_MSG(throw EFCreateError("/d/x.tbl", "Is a directory"), EFailure,
                     "Cannot create file \"/d/x.tbl\". Is a directory");
}
