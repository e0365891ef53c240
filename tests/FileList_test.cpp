/*
 * Tests reading lists of paths. TListReader splits a byte source into paths at newlines, or at NUL
 * bytes when the list is NUL-ended, and skips empty entries and a leading UTF-8 byte order mark.
 * It refuses NULs in a newline list, UTF-16 input and over-long paths with an EListError that
 * names the list. Each case is read both whole through ListedPaths and a byte at a time from a
 * source that is ready only every other call, so the result must not depend on how the bytes
 * arrive. TPathSource then places each list's paths among the command-line paths and hands them
 * out in bounded pieces.
 */
#include "FileList.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

// Text is the list's raw bytes, NullEnded picks NUL as the separator, and Paths is the expected
// result.
struct TListCase {
    std::string Name;
    std::string Text;
    bool NullEnded;
    std::vector<std::string> Paths;
};

std::ostream& operator<<(std::ostream& Out, const TListCase& Case)
{
    return Out << Case.Name;
}

class FileListTest : public ::testing::TestWithParam<TListCase> {};

// A list that comes a byte at a time, with nothing there yet between two
// bytes, as from a pipe whose writer is slow.
class TDribble : public TListInput {
public:
    explicit TDribble(const std::string& Text) : FText(Text) {}
    std::size_t Read(char* Buffer, std::size_t, bool Wait) override
    {
        // FReady flips on each call made without Wait, starting ready, so the reads alternate
        // byte, NotYet, byte; a call with Wait is always ready.
        FReady = !FReady || Wait;
        if (!FReady)
            return NotYet;
        if (FAt == FText.size())
            return 0;
        // One byte per ready call, however large the buffer, so every path and separator arrives
        // split across reads.
        Buffer[0] = FText[FAt++];
        return 1;
    }

private:
    std::string FText;
    std::size_t FAt = 0;
    bool FReady = false;
};

// Every path of the list read as it dribbles in, asking only for what is
// there (Next without waiting) as a batch at work does.
std::vector<std::string> DribbledPaths(const std::string& Text, bool NullEnded)
{
    TListReader Reader(std::make_unique<TDribble>(Text), NullEnded, "l.txt");
    std::vector<std::string> Paths;
    // The loop ends on Ended, not on an empty Next: a Next that does not wait gives nothing while
    // the input is only not ready yet.
    while (!Reader.Ended())
        if (std::optional<std::string> Path = Reader.Next(false))
            Paths.push_back(std::move(*Path));
    return Paths;
}

TEST_P(FileListTest, GivesTheListsPaths)
{
    const TListCase& Case = GetParam();
    EXPECT_EQ(ListedPaths(Case.Text, Case.NullEnded, "l.txt"), Case.Paths);
    EXPECT_EQ(DribbledPaths(Case.Text, Case.NullEnded), Case.Paths);
}

using TPaths = std::vector<std::string>;
using namespace std::string_literals;

// Windows' own tools end their lines with CR LF; elsewhere a CR may end a name.
#ifdef _WIN32
const TPaths CarriageReturnsKept = {"a.imd", "b.imd"};
#else
const TPaths CarriageReturnsKept = {"a.imd\r", "b.imd\r"};
#endif

// ByteOrderMarkOnlyAtTheStart shows the mark is dropped only as the list's first bytes, and the
// last case shows a NUL-ended list keeps its CR on every system.
INSTANTIATE_TEST_SUITE_P(
    Lists, FileListTest,
    ::testing::Values(TListCase{"Lines", "a.imd\nmaps dir/\n", false, {"a.imd", "maps dir/"}},
                      TListCase{"LastWithoutItsEnd", "a.imd\nb.imd", false, {"a.imd", "b.imd"}},
                      TListCase{"EmptyOnesSkipped", "\n\na.imd\n\n", false, {"a.imd"}},
                      TListCase{"SpacesKept", " a.imd \n", false, {" a.imd "}}, TListCase{"NoPaths", "", false, {}},
                      TListCase{"NullEnded", "a\nb.imd\0c.fmb\0\0"s, true, {"a\nb.imd", "c.fmb"}},
                      TListCase{"NullEndedLastWithoutItsEnd", "a.imd\0b.imd"s, true, {"a.imd", "b.imd"}},
                      TListCase{"ByteOrderMarkSkipped",
                                "\xef\xbb\xbf"
                                "a.imd\n",
                                false,
                                {"a.imd"}},
                      TListCase{"ByteOrderMarkAlone", "\xef\xbb\xbf", false, {}},
                      TListCase{"ByteOrderMarkBeforeNullEnded",
                                "\xef\xbb\xbf"
                                "a.imd\0"s,
                                true,
                                {"a.imd"}},
                      TListCase{"ByteOrderMarkOnlyAtTheStart",
                                "a.imd\n\xef\xbb\xbf"
                                "b.imd\n",
                                false,
                                {"a.imd", "\xef\xbb\xbf"
                                          "b.imd"}},
                      TListCase{"Utf8Names", "\xe5\x9c\xb0\xe5\x9b\xbe.imd\n", false, {"\xe5\x9c\xb0\xe5\x9b\xbe.imd"}},
                      TListCase{"CarriageReturns", "a.imd\r\nb.imd\r\n", false, CarriageReturnsKept},
                      TListCase{"CarriageReturnsOfNullEndedKept", "a.imd\r\0"s, true, {"a.imd\r"}}),
    [](const auto& Info) { return Info.param.Name; });

TEST(FileList, RefusesWhatIsNoListOfPaths)
{
    // Cut at the NUL, a path would name another file.
    EXPECT_THROW_MSG(ListedPaths("a.imd\0b.imd\0"s, false, "l.txt"), EListError,
                     "the list 'l.txt' holds a NUL byte: a list whose paths end with NUL bytes, as find -print0 "
                     "writes it, needs -0");
    // '-' names standard input, which the message calls by that name instead of quoting it.
    EXPECT_THROW_MSG(ListedPaths("a.imd\n\0"s, false, "-"), EListError,
                     "the list on standard input holds a NUL byte: a list whose paths end with NUL bytes, as find "
                     "-print0 writes it, needs -0");
    // The UTF-16 mark FF FE is reported before the NUL bytes that follow it, so the encoding check
    // comes first.
    EXPECT_THROW_MSG(ListedPaths("\xff\xfe"
                                 "a\0\n\0"s,
                                 false, "l.txt"),
                     EListError, "the list 'l.txt' is UTF-16; it must be UTF-8");
    // The big-endian mark FE FF is refused as well, even for a NUL-ended list.
    EXPECT_THROW_MSG(ListedPaths("\xfe\xff\0a"s, true, "-"), EListError,
                     "the list on standard input is UTF-16; it must be UTF-8");
}

// Every path of the list Name, read from the system.
std::vector<std::string> ReadPaths(const std::string& Name, bool NullEnded)
{
    TListReader Reader(OpenList(Name), NullEnded, Name);
    std::vector<std::string> Paths;
    while (std::optional<std::string> Path = Reader.Next(true))
        Paths.push_back(std::move(*Path));
    return Paths;
}

TEST(FileList, RefusesAPathLongerThanAnyPathCanBe)
{
    // A path of exactly LongestPath bytes is accepted; the cases below add one byte.
    const std::string Longest(LongestPath(), 'a');
    EXPECT_EQ(ListedPaths("b\n" + Longest + "\n", false, "l.txt"), TPaths({"b", Longest}));
    const std::string Message = "the list 'l.txt' has a path longer than any path can be (more than " +
                                std::to_string(LongestPath()) + " bytes), in its ";
    for (const std::string& End : {"\n"s, "\nc\n"s, ""s})
        EXPECT_THROW_MSG(ListedPaths("b\n\n" + Longest + "a" + End, false, "l.txt"), EListError, Message + "line 3");
    // A NUL-ended list gives the place as an entry, and the limit also holds when the path arrives
    // a byte at a time.
    EXPECT_THROW_MSG(DribbledPaths("b\0"s + Longest + "a", true), EListError, Message + "entry 2");
}

TEST(FileList, ReadsAListAsItStandsOrTellsWhyNot)
{
    TTempDir Dir;
    // Every byte as it stands, a name of any script included, across the
    // pieces the list is read in.
    const std::string List = Dir / "\xe5\x88\x97\xe8\xa1\xa8.txt";
    std::string Text = "\xef\xbb\xbf";
    TPaths Paths;
    for (int Index = 0; Index < 40000; ++Index) {
        // Each path holds a multi-byte character and a 0xFF byte, which is not valid UTF-8, and
        // must still come back unchanged; the byte order mark at the start must not reach the
        // first path.
        Paths.push_back("d\xe5\x9c\xb0/" + std::to_string(Index) + "\xff.imd");
        Text += Paths.back() + '\0';
    }
    WriteFile(List, TBytes(Text.begin(), Text.end()));
    EXPECT_EQ(ReadPaths(List, true), Paths);

    // Both a missing file and a folder fail, with the system's reason after the fixed prefix.
    for (const std::string& Unreadable : {Dir / "missing.txt", Dir.Path()}) {
        try {
            ReadPaths(Unreadable, false);
            ADD_FAILURE() << Unreadable << ": read";
        } catch (const EListError& Error) {
            EXPECT_TRUE(HasSystemText(Error.what(), "cannot read the list '" + Unreadable + "': "));
        }
    }
}

// Every path the source gives, in pieces of at most MostPaths; the source
// says it has ended only once none are left, and, when one piece holds
// them all, right after it.
TPaths AllPaths(const TCliOptions& Options, std::size_t MostPaths = 1000)
{
    TPathSource Source(Options);
    TPaths Paths;
    std::size_t Pieces = 0;
    bool Ended = false;
    // An empty piece ends the loop; each non-empty one is checked against the promises above.
    for (TPaths Piece; !(Piece = Source.Next(MostPaths, 1 << 20)).empty();) {
        EXPECT_FALSE(Ended) << "before piece " << Pieces;
        EXPECT_LE(Piece.size(), MostPaths);
        Paths.insert(Paths.end(), Piece.begin(), Piece.end());
        Ended = Source.Ended();
        ++Pieces;
    }
    EXPECT_TRUE(Source.Ended());
    if (Pieces == 1) {
        EXPECT_TRUE(Ended);
    }
    return Paths;
}

TEST(FileList, PutsEachListsPathsInItsPlace)
{
    TTempDir Dir;
    WriteFile(Dir / "first", Text("1.imd\n2.imd\n"));
    WriteFile(Dir / "second", Text("3.imd\n"));
    WriteFile(Dir / "none", Text(""));
    TCliOptions Options;
    Options.Paths = {"a.imd", "b.imd", "c.imd"};
    // Each list's paths go before the command-line path at its index: first at 0 puts 1.imd and
    // 2.imd before a.imd, second at 2 puts 3.imd before c.imd, the empty list adds nothing, and
    // index 3, one past the last path, appends first again.
    Options.Lists = {{Dir / "first", 0}, {Dir / "second", 2}, {Dir / "none", 2}, {Dir / "first", 3}};
    const TPaths All = {"1.imd", "2.imd", "a.imd", "b.imd", "3.imd", "c.imd", "1.imd", "2.imd"};
    EXPECT_EQ(AllPaths(Options), All);
    // Pieces of 1 and of 3 must give the same order, so where a list lands does not depend on
    // piece boundaries.
    EXPECT_EQ(AllPaths(Options, 1), All);
    EXPECT_EQ(AllPaths(Options, 3), All);

    Options.NullEnded = true;
    // The length 12 keeps the final NUL, which the C-string constructor would drop; with NullEnded
    // the newline is part of the single name "3.imd\n4.imd".
    WriteFile(Dir / "second", Text(std::string("3.imd\n4.imd\0", 12)));
    Options.Lists = {{Dir / "second", 1}};
    EXPECT_EQ(AllPaths(Options), TPaths({"a.imd", "3.imd\n4.imd", "b.imd", "c.imd"}));

    // Every list is opened before a path is given.
    Options.Lists.push_back({Dir / "missing", 3});
    EXPECT_THROW(TPathSource Source(Options), EListError);
}

} // namespace
