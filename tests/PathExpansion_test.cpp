#include "PathExpansion.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

#ifdef _WIN32
const std::string Sep = "\\";
#else
const std::string Sep = "/";
#endif

std::vector<std::string> Paths(const std::vector<TContainerJob>& Jobs)
{
    std::vector<std::string> Found;
    for (const TContainerJob& Job : Jobs) {
        EXPECT_EQ(Job.Failure, "") << Job.Path;
        Found.push_back(Job.Path);
    }
    return Found;
}

// A game folder: containers of both kinds and cases, other files, a
// subfolder and a folder inside it.
class PathExpansionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* Name : {"b.fmb", "a.imd", "C.IMD", "notes.txt", "imd", "x.imd.bak"})
            WriteFile(Dir / Name, Text("IMD "));
        MakeDirectory(Dir / "folder.imd");
        MakeDirectory(Dir / "maps");
        WriteFile(Dir / "maps/m2.imd", Text("IMD "));
        WriteFile(Dir / "maps/m1.Fmb", Text("FMB "));
        MakeDirectory(Dir / "maps/deep");
        WriteFile(Dir / "maps/deep/d.imd", Text("IMD "));
        MakeDirectory(Dir / "none");
        MakeDirectory(Dir / "none/empty");
    }

    std::string In(const std::string& Relative) const { return Dir.Path() + Sep + Relative; }

    TTempDir Dir;
};

TEST_F(PathExpansionTest, AFolderStandsForTheContainersDirectlyInItInNameOrder)
{
#ifdef _WIN32
    const std::vector<std::string> Expected = {In("a.imd"), In("b.fmb"), In("C.IMD")};
#else
    const std::vector<std::string> Expected = {In("C.IMD"), In("a.imd"), In("b.fmb")};
#endif
    EXPECT_EQ(Paths(ExpandPaths({Dir.Path()}, false)), Expected);
    // A folder named with its separator gets no second one.
    EXPECT_EQ(Paths(ExpandPaths({Dir.Path() + Sep}, false)), Expected);
}

TEST_F(PathExpansionTest, RecursiveTakesEachSubfolderWhereItsNameFalls)
{
    const std::vector<std::string> Expected = {
#ifdef _WIN32
        In("a.imd"),
        In("b.fmb"),
        In("C.IMD"),
#else
        In("C.IMD"),
        In("a.imd"),
        In("b.fmb"),
#endif
        In("maps" + Sep + "deep" + Sep + "d.imd"),
        In("maps" + Sep + "m1.Fmb"),
        In("maps" + Sep + "m2.imd")};
    EXPECT_EQ(Paths(ExpandPaths({Dir.Path()}, true)), Expected);
}

TEST_F(PathExpansionTest, AFolderWithNoContainerAndAnyOtherPathStayAsTheyAre)
{
    EXPECT_EQ(Paths(ExpandPaths({In("none"), In("missing.imd"), In("notes.txt"), "-"}, true)),
              (std::vector<std::string>{In("none"), In("missing.imd"), In("notes.txt"), "-"}));
    // Without -r the containers of a subfolder do not count.
    EXPECT_EQ(Paths(ExpandPaths({In("maps" + Sep + "..")}, false)).size(), 3u);
    MakeDirectory(Dir / "only");
    MakeDirectory(Dir / "only/sub");
    WriteFile(Dir / "only/sub/s.imd", Text("IMD "));
    EXPECT_EQ(Paths(ExpandPaths({In("only")}, false)), std::vector<std::string>{In("only")});
}

#ifdef _WIN32

TEST_F(PathExpansionTest, WildcardsInTheLastPartMatchFilesSortedWithoutRegardToCase)
{
    EXPECT_EQ(Paths(ExpandPaths({In("*.imd")}, false)), (std::vector<std::string>{In("a.imd"), In("C.IMD")}));
    // As in cmd, "?." may match no character and ".*" any extensions.
    EXPECT_EQ(Paths(ExpandPaths({In("?.*")}, false)),
              (std::vector<std::string>{In("a.imd"), In("b.fmb"), In("C.IMD"), In("x.imd.bak")}));
    // Forward slashes are kept as the user wrote them.
    EXPECT_EQ(Paths(ExpandPaths({Dir.Path() + "/maps/m*"}, true)),
              (std::vector<std::string>{Dir.Path() + "/maps/m1.Fmb", Dir.Path() + "/maps/m2.imd"}));
    // No match, and a wildcard before the last part: the argument as it is.
    EXPECT_EQ(Paths(ExpandPaths({In("*.xyz"), In("m*\\m1.fmb")}, false)),
              (std::vector<std::string>{In("*.xyz"), In("m*\\m1.fmb")}));
}

#else

TEST_F(PathExpansionTest, WildcardsAreTheShellsAndNamesOfLinksToFoldersAreNotFollowed)
{
    WriteFile(Dir / "*.imd", Text("IMD "));
    EXPECT_EQ(Paths(ExpandPaths({In("*.imd"), In("?.fmb")}, false)),
              (std::vector<std::string>{In("*.imd"), In("?.fmb")}));

    TTempDir Outside;
    WriteFile(Outside / "o.imd", Text("IMD "));
    std::filesystem::create_directory_symlink(Outside.Path(), Dir / "none/link");
    std::filesystem::create_directory_symlink(Dir.Path(), Dir / "maps/loop");
    std::filesystem::create_symlink(Dir / "a.imd", Dir / "none/file.imd");
    EXPECT_EQ(Paths(ExpandPaths({In("none")}, true)), std::vector<std::string>{In("none/file.imd")});
    EXPECT_EQ(Paths(ExpandPaths({In("maps")}, true)).size(), 3u);
    // A link named on the command line is the folder it leads to.
    EXPECT_EQ(Paths(ExpandPaths({In("none/link")}, true)), std::vector<std::string>{In("none/link/o.imd")});
}

#endif

} // namespace
