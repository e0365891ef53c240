#include "PathExpansion.h"

#include "Folders.h"
#include "JobPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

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

    // The containers of the whole tree, as -r takes them.
    std::vector<std::string> Tree() const
    {
        return {In("a.imd"),
                In("b.fmb"),
                In("C.IMD"),
                In("maps" + Sep + "deep" + Sep + "d.imd"),
                In("maps" + Sep + "m1.Fmb"),
                In("maps" + Sep + "m2.imd")};
    }

    TTempDir Dir;
};

TEST_F(PathExpansionTest, AFolderStandsForTheContainersDirectlyInItInNameOrder)
{
    // Letters without regard to case, on every system.
    const std::vector<std::string> Expected = {In("a.imd"), In("b.fmb"), In("C.IMD")};
    EXPECT_EQ(JobPaths(ExpandPaths({Dir.Path()}, false)), Expected);
    // A folder named with its separator gets no second one.
    EXPECT_EQ(JobPaths(ExpandPaths({Dir.Path() + Sep}, false)), Expected);
}

TEST_F(PathExpansionTest, RecursiveTakesEachSubfolderWhereItsNameFalls)
{
    EXPECT_EQ(JobPaths(ExpandPaths({Dir.Path()}, true)), Tree());
}

TEST_F(PathExpansionTest, ATreeDeeperThanAPathCanBeIsWalkedToItsBottom)
{
    const TDeepTree Deep(Dir / "maps", Container("IMD ", {}, 0));
    const std::vector<TContainerJob> Jobs = ExpandPaths({In("maps")}, true);
    ASSERT_EQ(Jobs.size(), 4u);
    // Its folder's name, all "d", comes before "deep".
    EXPECT_EQ(Jobs[0].Path, Deep.Container());
#ifndef _WIN32
    // A path the system does not take is its job's failure; whether Windows
    // takes it depends on its long-path setting.
    EXPECT_EQ(Jobs[0].Failure, "Cannot open file \"" + Deep.Container() + "\". File name too long.");
#endif
    EXPECT_EQ(JobPaths({Jobs.begin() + 1, Jobs.end()}),
              (std::vector<std::string>{In("maps" + Sep + "deep" + Sep + "d.imd"), In("maps" + Sep + "m1.Fmb"),
                                        In("maps" + Sep + "m2.imd")}));
}

TEST_F(PathExpansionTest, AFolderWithNoContainerSaysSoAndAnyOtherPathStaysAsItIs)
{
    const std::vector<TContainerJob> Jobs = ExpandPaths({In("none"), In("missing.imd"), In("notes.txt"), "-"}, true);
    ASSERT_EQ(Jobs.size(), 4u);
    EXPECT_EQ(Jobs[0].Path, In("none"));
    EXPECT_EQ(Jobs[0].Failure, NoContainersText);
    EXPECT_EQ(JobPaths({Jobs.begin() + 1, Jobs.end()}),
              (std::vector<std::string>{In("missing.imd"), In("notes.txt"), "-"}));
    // Without -r the containers of a subfolder do not count.
    EXPECT_EQ(JobPaths(ExpandPaths({In("maps" + Sep + "..")}, false)).size(), 3u);
    MakeDirectory(Dir / "only");
    MakeDirectory(Dir / "only/sub");
    WriteFile(Dir / "only/sub/s.imd", Text("IMD "));
    const std::vector<TContainerJob> Flat = ExpandPaths({In("only")}, false);
    ASSERT_EQ(Flat.size(), 1u);
    EXPECT_EQ(Flat[0].Path, In("only"));
    // Those of its subfolders are counted, for the user to know that -r takes them.
    EXPECT_EQ(Flat[0].Failure, "no .imd or .fmb files in this folder, but its subfolders hold 1: add -r to take them");
    EXPECT_EQ(ExpandPaths({In("none")}, false)[0].Failure, NoContainersText);
}

// The natural order every front end lists a folder in, as Explorer shows it:
// runs of digits by their value, letters without regard to case, names that
// are then equal by their code units.
struct TOrderCase {
    const char* Before;
    const char* After;
};

class NameOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(NameOrder, PutsTheFirstBeforeTheSecond)
{
    const TOrderCase& Case = GetParam();
    EXPECT_TRUE(NameBefore(Case.Before, Case.After));
    EXPECT_FALSE(NameBefore(Case.After, Case.Before));
}

INSTANTIATE_TEST_SUITE_P(Natural, NameOrder,
                         ::testing::Values(TOrderCase{"f2.imd", "f10.imd"}, TOrderCase{"level2", "level10"},
                                           TOrderCase{"map3.imd", "map11.imd"}, TOrderCase{"map9.imd", "map10a.imd"},
                                           TOrderCase{"a.imd", "B.imd"}, TOrderCase{"B.imd", "c.imd"},
                                           TOrderCase{"A.imd", "a.imd"}, TOrderCase{"a", "a1"},
                                           TOrderCase{"x 2 y 9", "x 2 y 10"},
                                           TOrderCase{"99999999999999999999", "100000000000000000000"}));

TEST_F(PathExpansionTest, AFolderComesInNaturalOrder)
{
    MakeDirectory(Dir / "levels");
    for (const char* Name : {"level10.imd", "level2.imd", "level1.imd", "Level3.fmb"})
        WriteFile(Dir / ("levels/" + std::string(Name)), Text("IMD "));
    const std::string Levels = In("levels") + Sep;
    EXPECT_EQ(JobPaths(ExpandPaths({In("levels")}, false)),
              (std::vector<std::string>{Levels + "level1.imd", Levels + "level2.imd", Levels + "Level3.fmb",
                                        Levels + "level10.imd"}));
}

#ifdef _WIN32

TEST_F(PathExpansionTest, WildcardsInTheLastPartMatchFilesSortedWithoutRegardToCase)
{
    EXPECT_EQ(JobPaths(ExpandPaths({In("*.imd")}, false)), (std::vector<std::string>{In("a.imd"), In("C.IMD")}));
    // As in cmd, "?." may match no character and ".*" any extensions.
    EXPECT_EQ(JobPaths(ExpandPaths({In("?.*")}, false)),
              (std::vector<std::string>{In("a.imd"), In("b.fmb"), In("C.IMD"), In("x.imd.bak")}));
    // Forward slashes are kept as the user wrote them.
    EXPECT_EQ(JobPaths(ExpandPaths({Dir.Path() + "/maps/m*"}, true)),
              (std::vector<std::string>{Dir.Path() + "/maps/m1.Fmb", Dir.Path() + "/maps/m2.imd"}));
    // No match, and a wildcard before the last part: the argument as it is.
    EXPECT_EQ(JobPaths(ExpandPaths({In("*.xyz"), In("m*\\m1.fmb")}, false)),
              (std::vector<std::string>{In("*.xyz"), In("m*\\m1.fmb")}));
}

#else

TEST_F(PathExpansionTest, WildcardsAreTheShellsAndNamesOfLinksToFoldersAreNotFollowed)
{
    WriteFile(Dir / "*.imd", Text("IMD "));
    EXPECT_EQ(JobPaths(ExpandPaths({In("*.imd"), In("?.fmb")}, false)),
              (std::vector<std::string>{In("*.imd"), In("?.fmb")}));

    TTempDir Outside;
    WriteFile(Outside / "o.imd", Text("IMD "));
    std::filesystem::create_directory_symlink(Outside.Path(), Dir / "none/link");
    std::filesystem::create_directory_symlink(Dir.Path(), Dir / "maps/loop");
    std::filesystem::create_symlink(Dir / "a.imd", Dir / "none/file.imd");
    // A link to nothing is its job's to report, as is anything else not a folder.
    std::filesystem::create_symlink(Dir / "gone.imd", Dir / "none/dangling.imd");
    ASSERT_EQ(::mkfifo((Dir / "none/pipe.fmb").c_str(), 0644), 0);
    EXPECT_EQ(JobPaths(ExpandPaths({In("none")}, true)),
              (std::vector<std::string>{In("none/dangling.imd"), In("none/file.imd"), In("none/pipe.fmb")}));
    EXPECT_EQ(JobPaths(ExpandPaths({In("maps")}, true)).size(), 3u);
    // A link named on the command line is the folder it leads to.
    EXPECT_EQ(JobPaths(ExpandPaths({In("none/link")}, true)), std::vector<std::string>{In("none/link/o.imd")});
}

// Unmounts on every path, before the folder goes.
class TBindMount {
public:
    TBindMount(const std::string& From, const std::string& At) : FAt(At)
    {
        FMounted = ::mount(From.c_str(), At.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~TBindMount()
    {
        if (FMounted)
            ::umount2(FAt.c_str(), MNT_DETACH);
    }
    TBindMount(const TBindMount&) = delete;
    TBindMount& operator=(const TBindMount&) = delete;
    bool Mounted() const { return FMounted; }

private:
    std::string FAt;
    bool FMounted;
};

TEST_F(PathExpansionTest, AFolderMountedInsideItselfIsWalkedOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a bind mount needs root";
    MakeDirectory(Dir / "maps/loop");
    const TBindMount Loop(Dir.Path(), Dir / "maps/loop");
    if (!Loop.Mounted())
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    EXPECT_EQ(JobPaths(ExpandPaths({Dir.Path()}, true)), Tree());
}

#endif

} // namespace
