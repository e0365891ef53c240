/*
 * Checks TProgressLine, the status line drawn on standard error while a batch runs. Descriptor 2
 * is redirected into a temporary file and what was written is read back byte for byte. Redrawing
 * happens apart from the calls, so the tests poll the file with After instead of reading it at
 * once. The first test follows one container through Started, Update, Finished, Print and
 * Delivered. The second checks that a line switched off, or one of a batch too young, writes
 * nothing but the printed result.
 */
#include "ProgressLine.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include "Console.h"
#include "TestSupport.h"

#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace Zandorvik;

namespace {

// Progress with only the walk figures set; Walked(0, 4) is drawn as 0%.
TRebuildProgress Walked(std::int64_t Entries, std::int64_t Count)
{
    TRebuildProgress Progress;
    Progress.EntriesWalked = Entries;
    Progress.EntryCount = Count;
    return Progress;
}

// Standard error sent to a file for the life of the object.
class TCapturedErrors {
public:
    // The real standard error is saved with dup first so the destructor can restore it. The new
    // descriptor is closed after dup2 because descriptor 2 now keeps the file open.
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
    // What has been written once it holds more than Size bytes, waiting for
    // that up to ten seconds.
    std::string After(std::size_t Size) const
    {
        // 1000 polls of 10 ms make the ten-second limit. On timeout, whatever was written is
        // returned and the caller's check reports the shortfall.
        for (int Wait = 0; Wait < 1000 && Text().size() <= Size; ++Wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Text();
    }

private:
    std::string FPath;
    int FSaved;
};

TEST(ProgressLine, AResultErasesTheLineWhichComesBackUntilTheLastIsDelivered)
{
    ZandorvikTest::TTempDir Dir;
    TCapturedErrors Errors(Dir / "err.txt");
    // Shown, a batch of two containers (the "0/2" in the line), a callback returning 1000 for any
    // index, and no start delay.
    TProgressLine Line(
        true, 2, [](std::size_t) { return std::int64_t(1000); }, std::chrono::milliseconds(0));
    Line.Started(0, "a.imd");
    // Nothing walked yet: figures that stay as they are while the line is up.
    Line.Update(0, Walked(0, 4));
    const std::string Drawn = Errors.After(0);
    EXPECT_EQ(Drawn, "\r0/2 done, 0 failed, 0.0 MiB/s, a.imd 0%");

    Line.Finished(0);
    Line.Print({{false, "a.imd: Succeed!\n"}});
    Line.Delivered(false);
    const std::string Printed = Errors.Text();
    // The result went to standard output, after the line was erased.
    EXPECT_EQ(Printed.substr(0, Drawn.size() * 2 + 1), Drawn + "\r" + std::string(Drawn.size() - 1, ' ') + "\r");
    const std::string Again = Errors.After(Printed.size());
    ASSERT_GT(Again.size(), Printed.size());
    const std::string Next = "\r1/2 done, 0 failed, 0.0 MiB/s, ";
    EXPECT_EQ(Again.substr(Printed.size(), Next.size()), Next);

    // Delivered(true) marks the last result. The final \r-bracketed run must be all spaces, and
    // three redraw periods later nothing more may have been written.
    Line.Delivered(true);
    const std::string Last = Errors.Text();
    EXPECT_EQ(Last.back(), '\r');
    EXPECT_EQ(Last.find_first_not_of(' ', Last.rfind('\r', Last.size() - 2) + 1), Last.size() - 1);
    std::this_thread::sleep_for(3 * TProgressLine::RedrawEvery);
    EXPECT_EQ(Errors.Text(), Last);
}

TEST(ProgressLine, NothingIsShownWhenItIsOffOrTheBatchIsYoung)
{
    ZandorvikTest::TTempDir Dir;
    TCapturedErrors Errors(Dir / "err.txt");
    {
        // Switched off with no callback, the line never appears, even after three redraw periods.
        TProgressLine Off(false, 1, {}, std::chrono::milliseconds(0));
        Off.Started(0, "a.imd");
        Off.Update(0, Walked(1, 4));
        std::this_thread::sleep_for(3 * TProgressLine::RedrawEvery);
        // Built with its default arguments, this line stays hidden for a batch that ends this
        // quickly.
        TProgressLine Young(true, 1);
        Young.Started(0, "a.imd");
        Young.Update(0, Walked(1, 4));
        Young.Finished(0);
        Young.Print({{true, "a.imd: Succeed!\n"}});
    }
    // The true flag sent this Print to standard error, unlike the false one in the first test, so
    // the file holds only the result.
    EXPECT_EQ(Errors.Text(), "a.imd: Succeed!\n");
}

} // namespace

#endif
