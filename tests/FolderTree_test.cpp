#include "FolderTree.h"

#include "JobPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

// A game folder whose containers lie in subfolders at several depths: taken
// folder by folder, each folder's own containers come first, in natural
// order, then each subfolder in the same order, so that a summary names
// every folder once; taken by name, each subfolder where its name falls.
TEST(FolderTree, TakesTheWholeTreeFolderByFolderOrByNameInNaturalOrder)
{
    TTempDir Dir;
    const std::string Game = Dir / "game";
    MakeDirectory(Game);
    for (const char* Name : {"sub10", "sub2", "Sub1", "Sub1/deep", "empty", "folder.imd"})
        MakeDirectory(Game + Sep + Name);
    for (const char* Name : {"b.imd", "a10.fmb", "a2.IMD", "notes.txt", "b.tbl", "sub10/y.imd", "sub2/x.imd",
                             "Sub1/w.imd", "Sub1/deep/z.fmb", "z.fmb"})
        WriteFile(Game + "/" + Name, Text("IMD "));
    const auto In = [&](const std::string& Relative) {
        std::string Path = Game + Sep + Relative;
        std::replace(Path.begin() + static_cast<std::ptrdiff_t>(Game.size()), Path.end(), '/', Sep[0]);
        return Path;
    };
    EXPECT_EQ(JobPaths(ContainersOfFolder(Game, TFolderScope::TreeFolderByFolder)),
              (std::vector<std::string>{In("a2.IMD"), In("a10.fmb"), In("b.imd"), In("z.fmb"), In("Sub1/w.imd"),
                                        In("Sub1/deep/z.fmb"), In("sub2/x.imd"), In("sub10/y.imd")}));
    EXPECT_EQ(JobPaths(ContainersOfFolder(Game, TFolderScope::TreeByName)),
              (std::vector<std::string>{In("a2.IMD"), In("a10.fmb"), In("b.imd"), In("Sub1/deep/z.fmb"),
                                        In("Sub1/w.imd"), In("sub2/x.imd"), In("sub10/y.imd"), In("z.fmb")}));
    EXPECT_EQ(JobPaths(ContainersOfFolder(Game, TFolderScope::Folder)),
              (std::vector<std::string>{In("a2.IMD"), In("a10.fmb"), In("b.imd"), In("z.fmb")}));
    for (const TFolderScope Scope : {TFolderScope::Folder, TFolderScope::TreeByName, TFolderScope::TreeFolderByFolder})
        EXPECT_TRUE(ContainersOfFolder(Game + Sep + "empty", Scope).empty());
}

#ifndef _WIN32

TEST(FolderTree, FollowsNoLinkToAFolder)
{
    TTempDir Dir;
    TTempDir Outside;
    WriteFile(Outside / "o.imd", Text("IMD "));
    WriteFile(Dir / "a.imd", Text("IMD "));
    std::filesystem::create_directory_symlink(Outside.Path(), Dir / "link");
    std::filesystem::create_directory_symlink(Dir.Path(), Dir / "loop");
    EXPECT_EQ(JobPaths(ContainersOfFolder(Dir.Path(), TFolderScope::TreeFolderByFolder)),
              std::vector<std::string>{Dir / "a.imd"});
}

#endif

} // namespace
