#include "ContainerKind.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zandorvik;

TEST(RecognizeKind, MatchesTheMagicExactly)
{
    const struct {
        std::string FirstBytes;
        const char* Kind; // nullptr for none
        int HeaderLength;
    } Cases[] = {
        {"IMD ", "IMD", 56},
        {"FMB ", "FMB", 28},
        {"IMD \x01\x02", "IMD", 56},
        {"imd ", nullptr, 0},
        {"Imd ", nullptr, 0},
        {"fmb ", nullptr, 0},
        {"IMD_", nullptr, 0},
        {std::string("IMD\0", 4), nullptr, 0},
        {" IMD", nullptr, 0},
        {"IMD", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& Case : Cases) {
        const auto Kind = RecognizeKind(reinterpret_cast<const unsigned char*>(Case.FirstBytes.data()),
                                        Case.FirstBytes.size());
        if (!Case.Kind) {
            EXPECT_FALSE(Kind) << Case.FirstBytes;
            continue;
        }
        ASSERT_TRUE(Kind) << Case.FirstBytes;
        EXPECT_STREQ(Kind->Name, Case.Kind);
        EXPECT_EQ(Kind->HeaderLength, Case.HeaderLength);
    }
}
