/*
 * Exercises the POSIX file access reached through SystemFiles(), on real files built in a
 * TTempDir. The tests cover which paths count as existing files, how paths become absolute, how a
 * .tbl is opened beside an open container, how scratch and temporary files are made, and when
 * files flush together. Fixtures are built with raw system calls (mkfifo, link, flock, bind,
 * mount), so the code meets real pipes, links, sockets, held locks and other file systems.
 * Failures are checked by their exact message through EXPECT_THROW_MSG.
 */
#include "Expectations.h"
#include "Failures.h"
#include "FileAccess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Zandorvik;
using namespace ZandorvikTest;

// Only a regular file, or a symbolic link that resolves to one, counts as existing. A directory,
// FIFO, socket, dangling link, /dev/null, the empty path and a file name with a trailing slash all
// give false.
TEST(PosixFileAccess, OnlyARegularFileExists)
{
    TTempDir Dir;
    WriteFile(Dir / "file.imd", Text("IMD "));
    MakeDirectory(Dir / "folder.imd");
    ASSERT_EQ(::mkfifo((Dir / "pipe.imd").c_str(), 0600), 0);
    std::filesystem::create_symlink("file.imd", Dir / "link.imd");
    std::filesystem::create_symlink("gone.imd", Dir / "dangling.imd");
    const int Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const std::string SocketPath = Dir / "socket.imd";
    // sun_path is a fixed-size array, so a long temporary path could not fit. The copy writes no
    // terminator; the zero-filled Address{} supplies it.
    ASSERT_LT(SocketPath.size(), sizeof Address.sun_path);
    SocketPath.copy(Address.sun_path, SocketPath.size());
    // Binding creates the socket node on disk, which FileExists must then reject.
    ASSERT_EQ(::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);

    const struct {
        std::string Path;
        bool Exists;
    } Cases[] = {
        {Dir / "file.imd", true},    {Dir / "link.imd", true},  {Dir / "missing.imd", false},
        {Dir / "folder.imd", false}, {Dir / "pipe.imd", false}, {Dir / "dangling.imd", false},
        {Dir / "socket.imd", false}, {"/dev/null", false},      {"", false},
        {Dir / "file.imd/", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(SystemFiles().FileExists(Case.Path), Case.Exists) << Case.Path;
    ::close(Socket);
}

// Dots and doubled slashes fold away, '..' at the root stays at the root, and a relative path is
// joined to the current directory first, so "./d/../x.imd" gives Cwd + "/x.imd".
TEST(PosixFileAccess, AbsolutePathJoinsTheCurrentDirectoryAndFoldsDots)
{
    const std::string Cwd = std::filesystem::current_path().string();
    const struct {
        std::string Path;
        std::string Absolute;
    } Cases[] = {
        {"/a/b/c.imd", "/a/b/c.imd"},
        {"/a/./b//c.imd", "/a/b/c.imd"},
        {"/a/b/../c.imd", "/a/c.imd"},
        {"/../x", "/x"},
        {"x.imd", Cwd + "/x.imd"},
        {"./d/../x.imd", Cwd + "/x.imd"},
        {"/", "/"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(SystemFiles().AbsolutePath(Case.Path), Case.Absolute) << Case.Path;
}

// The .tbl is checked as creating it would check it: what it refuses, and
// what it leaves as it was.
TEST(PosixFileAccess, TheTableIsCheckedAsACreateWouldAndLeftIntact)
{
    TTempDir Dir;
    const TBytes Content = Text("IMD container");
    WriteFile(Dir / "c.imd", Content);
    // The container stays open through every case below. Reaching it as itself, through a hard
    // link or through a symbolic link is refused with the same sharing text as a file held under
    // flock by another descriptor.
    auto Container = SystemFiles().OpenForReading(Dir / "c.imd");
    const TFileIdentity Identity = Container->Identity();
    ::link((Dir / "c.imd").c_str(), (Dir / "hard.tbl").c_str());
    std::filesystem::create_symlink("c.imd", Dir / "soft.tbl");
    ASSERT_EQ(::mkfifo((Dir / "pipe.tbl").c_str(), 0600), 0);
    MakeDirectory(Dir / "folder.tbl");
    WriteFile(Dir / "locked.tbl", Content);
    const int Locker = ::open((Dir / "locked.tbl").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(Locker, LOCK_EX), 0);
    const std::string Sharing = "The file is in use by another opener and cannot be shared";

    const struct {
        std::string Name;
        std::string Reason; // empty: accepted
    } Cases[] = {
        {"c.imd", Sharing},
        {"hard.tbl", Sharing},
        {"soft.tbl", Sharing},
        {"locked.tbl", Sharing},
        {"pipe.tbl", "Not a regular file"},
        {"folder.tbl", "Is a directory"},
        {"missing.tbl", ""},
    };
    for (const auto& Case : Cases) {
        const std::string Path = Dir / Case.Name;
        if (Case.Reason.empty()) {
            // A missing table is accepted without throwing, and OpenTable returns no File for it.
            EXPECT_FALSE(SystemFiles().OpenTable(Path, Identity).File) << Case.Name;
            continue;
        }
        EXPECT_THROW_MSG(SystemFiles().OpenTable(Path, Identity), EFCreateError,
                         "Cannot create file \"" + Path + "\". " + Case.Reason);
    }
    // A refused open must leave the file behind the name untruncated, whether it is the container
    // or another locked file.
    EXPECT_EQ(ReadFile(Dir / "c.imd"), Content);
    EXPECT_EQ(ReadFile(Dir / "locked.tbl"), Content);
    ::close(Locker);

    // Once released, a file is taken as it is, not truncated, with its links.
    Container.reset();
    // With the container released and an empty identity, the hard link opens. Links is 2 because
    // hard.tbl and c.imd share one inode, and the size still equals the content, so nothing was
    // truncated.
    TExistingTable Table = SystemFiles().OpenTable(Dir / "hard.tbl", {});
    ASSERT_TRUE(Table.File);
    EXPECT_EQ(Table.Links, 2u);
    EXPECT_EQ(Table.File->Size(), static_cast<std::int64_t>(Content.size()));
}

TEST(PosixFileAccess, AScratchFileHeldByALiveRunIsNotTakenOverButALeftoverIs)
{
    TTempDir Dir;
    const std::string Scratch = Dir / "map.tbl.zandorvik-new";
    auto Live = SystemFiles().CreateScratch(Scratch).File;
    ASSERT_TRUE(Live);
    Live->WriteAt(0, "live", 4);
    // A second CreateScratch on a name whose file is still open returns no File and sets
    // HeldByAnotherRun. The live file keeps its four bytes.
    const TScratchFile Held = SystemFiles().CreateScratch(Scratch);
    EXPECT_FALSE(Held.File) << "taken from a live run";
    EXPECT_TRUE(Held.HeldByAnotherRun);
    EXPECT_EQ(ReadFile(Scratch), Text("live"));

    // A run that died left it behind: the next one removes it and makes its own.
    Live.reset();
    // Dropping Live closes its descriptor, so the same name now counts as a leftover and is
    // replaced by an empty file of size 0.
    auto Next = SystemFiles().CreateScratch(Scratch).File;
    ASSERT_TRUE(Next);
    EXPECT_EQ(Next->Size(), 0);
    SystemFiles().Remove(Scratch);
    EXPECT_FALSE(PathExists(Scratch));
}

TEST(PosixFileAccess, ASymbolicLinkAtTheScratchNameIsRemovedNeverWrittenThrough)
{
    TTempDir Dir;
    WriteFile(Dir / "victim", Text("precious"));
    // The scratch name is a link to an outside file. CreateScratch must put its own regular file
    // in the link's place, so writing to Made leaves victim's bytes as they were.
    std::filesystem::create_symlink(Dir / "victim", Dir / "map.tbl.zandorvik-new");
    const TScratchFile Made = SystemFiles().CreateScratch(Dir / "map.tbl.zandorvik-new");
    ASSERT_TRUE(Made.File);
    Made.File->WriteAt(0, "new", 3);
    EXPECT_FALSE(std::filesystem::is_symlink(Dir / "map.tbl.zandorvik-new"));
    EXPECT_EQ(ReadFile(Dir / "victim"), Text("precious"));
    SystemFiles().Remove(Dir / "map.tbl.zandorvik-new");
}

TEST(PosixFileAccess, ATemporaryFileHasNoName)
{
    // TMPDIR is pointed at the empty temp directory, so any name the temporary file got would show
    // up there. The directory must stay empty while the file is open and written.
    TTempDir Dir;
    ::setenv("TMPDIR", Dir.Path().c_str(), 1);
    {
        auto Temporary = SystemFiles().CreateTemporary();
        EXPECT_EQ(Temporary->WriteAt(0, "abc", 3), 3u);
        EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
    }
    ::unsetenv("TMPDIR");
}

TEST(PosixFileAccess, OpenFailureNamesTheAbsolutePathAndTheSystemText)
{
    // The relative path is reported in absolute form, followed by a full stop and the system's
    // text for a missing file.
    EXPECT_THROW_MSG(SystemFiles().OpenForReading("surely/missing.imd"), EFOpenError,
                     "Cannot open file \"" + SystemFiles().AbsolutePath("surely/missing.imd") +
                         "\". No such file or directory");
}

TEST(PosixFileAccess, FilesAreFlushedTogetherOnlyOnAFileSystemKnownToFlushEveryOne)
{
    // Mounting needs root, so without it the test is skipped rather than failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    TTempDir Dir;
    const std::string Mount = Dir / "ramfs";
    MakeDirectory(Mount);
    // ramfs stands for every file system whose whole flush may not reach
    // its files, as FUSE's never reaches its server.
    if (::mount("ramfs", Mount.c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a ramfs here: " << std::strerror(errno);
    TScratchFile Here = SystemFiles().CreateScratch(Dir / "here.tbl.zandorvik-new");
    TScratchFile There = SystemFiles().CreateScratch(Mount + "/there.tbl.zandorvik-new");
    ASSERT_TRUE(Here.File && There.File);
    // FlushTogether reports false when any of its files lies on such a file system, even when the
    // others could be flushed.
    EXPECT_FALSE(SystemFiles().FlushTogether({There.File.get()}));
    EXPECT_FALSE(SystemFiles().FlushTogether({Here.File.get(), There.File.get()}));
    SystemFiles().Remove(Mount + "/there.tbl.zandorvik-new");
    SystemFiles().Remove(Dir / "here.tbl.zandorvik-new");
    // The scratch file on the mount is closed before unmounting, because a busy mount cannot be
    // unmounted.
    There.File.reset();
    ::umount(Mount.c_str());
}
