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

#ifndef _WIN32

#include "Console.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard error sent to a file for the life of the object.
class TCapturedErrors {
public:
    explicit TCapturedErrors(const std::string& Path) : FPath(Path), FSaved(dup(STDERR_FILENO))
    {
        const int File = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(File, STDERR_FILENO);
        close(File);
    }
    ~TCapturedErrors()
    {
        dup2(FSaved, STDERR_FILENO);
        close(FSaved);
    }
    std::string Text() const
    {
        const ZandorvikTest::TBytes Bytes = ZandorvikTest::ReadFile(FPath);
        return std::string(Bytes.begin(), Bytes.end());
    }

private:
    std::string FPath;
    int FSaved;
};

TEST(ProgressLine, TheEarliestRunningJobHasTheLineAndAResultErasesIt)
{
    ZandorvikTest::TTempDir Dir;
    TCapturedErrors Errors(Dir / "err.txt");
    TProgressLine Line(true, std::chrono::milliseconds(0));
    Line.Started(0, "a.imd");
    Line.Started(1, "b.imd");
    Line.Update(1, Walked(1, 2, 0));
    EXPECT_EQ(Errors.Text(), "");
    Line.Update(0, Walked(1, 4, 0));
    const std::string Shown = "a.imd  25%      0.0 MiB/s";
    EXPECT_EQ(Errors.Text(), "\r" + Shown);
    // Drawn again only after a while.
    Line.Update(0, Walked(2, 4, 0));
    EXPECT_EQ(Errors.Text(), "\r" + Shown);
    Line.Print({{true, "b.imd: Succeed!\n"}});
    const std::string Erased = "\r" + std::string(Shown.size(), ' ') + "\r";
    EXPECT_EQ(Errors.Text(), "\r" + Shown + Erased + "b.imd: Succeed!\n");
    Line.Finished(1);
    Line.Finished(0);
    Line.Print({{true, "a.imd: Succeed!\n"}});
    EXPECT_EQ(Errors.Text(), "\r" + Shown + Erased + "b.imd: Succeed!\na.imd: Succeed!\n");
}

TEST(ProgressLine, NothingIsShownWhenItIsOffOrTheJobIsYoung)
{
    ZandorvikTest::TTempDir Dir;
    TCapturedErrors Errors(Dir / "err.txt");
    TProgressLine Off(false, std::chrono::milliseconds(0));
    Off.Started(0, "a.imd");
    Off.Update(0, Walked(1, 4, 0));
    TProgressLine Young(true);
    Young.Started(0, "a.imd");
    Young.Update(0, Walked(1, 4, 0));
    Young.Finished(0);
    EXPECT_EQ(Errors.Text(), "");
}

} // namespace

#endif
