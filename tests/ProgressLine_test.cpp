#include "ProgressLine.h"

#include <gtest/gtest.h>

using namespace Zandorvik;

namespace {

TRebuildProgress Walked(std::int64_t Entries, std::int64_t Count, std::int64_t PackedBytes)
{
    TRebuildProgress Progress;
    Progress.EntriesWalked = Entries;
    Progress.EntryCount = Count;
    Progress.PackedBytes = PackedBytes;
    return Progress;
}

TEST(ProgressLine, ShowsTheNamePercentOfEntriesAndRate)
{
    EXPECT_EQ(TProgressLine::Format("maps/a.imd", Walked(1, 2, 3 << 20), 2.0), "maps/a.imd  50%      1.5 MiB/s");
    EXPECT_EQ(TProgressLine::Format("a.imd", Walked(2, 3, 0), 0.0), "a.imd  66%      0.0 MiB/s");
    // No entries to walk: the walk is all done.
    EXPECT_EQ(TProgressLine::Format("a.imd", Walked(0, 0, 4), 1.0), "a.imd 100%      0.0 MiB/s");
}

TEST(ProgressLine, ALongNameKeepsItsEndAndWholeCharacters)
{
    const std::string Long = std::string(60, 'd') + "/last.imd";
    const std::string Line = TProgressLine::Format(Long, Walked(1, 1, 0), 1.0);
    EXPECT_EQ(Line, "..." + Long.substr(Long.size() - 47) + " 100%      0.0 MiB/s");

    std::string Wide;
    for (int I = 0; I < 60; ++I)
        Wide += "\xe5\x9c\xb0"; // one character of three bytes
    const std::string Cut = TProgressLine::Format(Wide, Walked(1, 1, 0), 1.0);
    EXPECT_EQ(Cut.substr(0, 3 + 47 * 3), "..." + Wide.substr(0, 47 * 3));
}

} // namespace
