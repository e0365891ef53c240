#include "Failures.h"

#include <gtest/gtest.h>

using namespace Zandorvik;

TEST(FailureDisplayText, AddsAClosingPeriodOnlyAfterCharactersAboveThePeriod)
{
    const struct {
        const char* Message;
        const char* Shown;
    } Cases[] = {
        {"Stream read error", "Stream read error."},
        {"Error", "Error."},
        {"Ends in a period.", "Ends in a period."},
        {"Ends in a bang!", "Ends in a bang!"},
        {"Ends in a dash-", "Ends in a dash-"},
        {"Ends in a slash/", "Ends in a slash/."},
        {"Ends in a digit 0", "Ends in a digit 0."},
        {"\xe5\x9c\xb0", "\xe5\x9c\xb0."}, // a multi-byte character is above the period too
        {"", ""},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(FailureDisplayText(Case.Message), Case.Shown) << Case.Message;
}

TEST(TrimErrorText, RemovesTrailingPeriodsSpacesAndControlCharacters)
{
    EXPECT_EQ(TrimErrorText("The system cannot find the file specified.\r\n"),
              "The system cannot find the file specified");
    EXPECT_EQ(TrimErrorText("Access denied . . \t\x01"), "Access denied");
    EXPECT_EQ(TrimErrorText("No such file or directory"), "No such file or directory");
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
    EXPECT_STREQ(EFOpenError("/d/x.imd", "Permission denied.\n").what(),
                 "Cannot open file \"/d/x.imd\". Permission denied");
    EXPECT_STREQ(EFCreateError("/d/x.tbl", "Is a directory").what(),
                 "Cannot create file \"/d/x.tbl\". Is a directory");
}
