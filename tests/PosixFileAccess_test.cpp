#include "Failures.h"
#include "FileAccess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Zandorvik;
using namespace ZandorvikTest;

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
    ASSERT_LT(SocketPath.size(), sizeof Address.sun_path);
    SocketPath.copy(Address.sun_path, SocketPath.size());
    ASSERT_EQ(::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);

    const struct {
        std::string Path;
        bool Exists;
    } Cases[] = {
        {Dir / "file.imd", true},       {Dir / "link.imd", true},      {Dir / "missing.imd", false},
        {Dir / "folder.imd", false},    {Dir / "pipe.imd", false},     {Dir / "dangling.imd", false},
        {Dir / "socket.imd", false},    {"/dev/null", false},          {"", false},
        {Dir / "file.imd/", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(FileExists(Case.Path), Case.Exists) << Case.Path;
    ::close(Socket);
}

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
        EXPECT_EQ(AbsolutePath(Case.Path), Case.Absolute) << Case.Path;
}

TEST(PosixFileAccess, TheTableIsRefusedWhileItIsAnOpenContainerAndLeftIntact)
{
    TTempDir Dir;
    WriteFile(Dir / "c.imd", Text("IMD container"));
    auto Container = OpenContainerFile(Dir / "c.imd");
    EXPECT_THROW(CreateTableFile(Dir / "c.imd"), EFCreateError);
    EXPECT_EQ(ReadFile(Dir / "c.imd"), Text("IMD container"));
    // Others may still open the container while it is held.
    EXPECT_NO_THROW(OpenContainerFile(Dir / "c.imd"));

    // Once the container is released the same file can be created anew.
    Container.reset();
    CreateTableFile(Dir / "c.imd")->Close();
    EXPECT_EQ(ReadFile(Dir / "c.imd"), TBytes());
}

TEST(PosixFileAccess, ATableRefusedOrFailedCreatesNothing)
{
    TTempDir Dir;
    ASSERT_EQ(::mkfifo((Dir / "pipe.tbl").c_str(), 0600), 0);
    try {
        CreateTableFile(Dir / "pipe.tbl");
        FAIL() << "a pipe was taken for a table";
    } catch (const EFCreateError& Failure) {
        EXPECT_EQ(std::string(Failure.what()),
                  "Cannot create file \"" + Dir / "pipe.tbl" + "\". Not a regular file");
    }
    try {
        CreateTableFile(Dir / "no/such/dir.tbl");
        FAIL() << "created in a missing folder";
    } catch (const EFCreateError& Failure) {
        EXPECT_EQ(std::string(Failure.what()),
                  "Cannot create file \"" + Dir / "no/such/dir.tbl" + "\". No such file or directory");
    }
    EXPECT_FALSE(PathExists(Dir / "no"));
}

TEST(PosixFileAccess, OpenFailureNamesTheAbsolutePathAndTheSystemText)
{
    try {
        OpenContainerFile("surely/missing.imd");
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& Failure) {
        EXPECT_EQ(std::string(Failure.what()), "Cannot open file \"" + AbsolutePath("surely/missing.imd") +
                                                   "\". No such file or directory");
    }
}
