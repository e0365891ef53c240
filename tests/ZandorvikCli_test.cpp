// Runs the zandorvik-cli program as a user does and reads what it prints.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#endif

using namespace ZandorvikTest;

namespace {

struct TCliRun {
    int Status;
    std::string Out;
    std::string Err;
};

std::string Quote(const std::string& Argument)
{
    std::string Quoted = "'";
    for (char C : Argument)
        Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Quoted + "'";
}

TCliRun RunCli(const TTempDir& Dir, const std::vector<std::string>& Arguments)
{
    std::string Command = Quote(ZANDORVIK_CLI);
    for (const std::string& Argument : Arguments)
        Command += " " + Quote(Argument);
    Command += " >" + Quote(Dir / "out.txt") + " 2>" + Quote(Dir / "err.txt") + " </dev/null";
    const int Raw = std::system(Command.c_str());
    const TBytes Out = ReadFile(Dir / "out.txt");
    const TBytes Err = ReadFile(Dir / "err.txt");
    return {WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1, std::string(Out.begin(), Out.end()),
            std::string(Err.begin(), Err.end())};
}

} // namespace

TEST(ZandorvikCli, RebuildsEachPathInOrderAndReportsEachOnItsOwnLine)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", Entry(28, Text("a"), 1), 1));
    WriteFile(Dir / "b.imd", Container("IMD ", {}, 2));
    WriteFile(Dir / "c.imd", Text("nope"));
    WriteFile(Dir / "-d.fmb", Container("FMB ", {}, 0));

    const TCliRun Run = RunCli(Dir, {"--", Dir / "a.fmb", Dir / "b.imd", Dir / "missing.imd", Dir / "c.imd",
                                     "-d.fmb", Dir / "-d.fmb"});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Out, Dir / "a.fmb" + ": Succeed!\n" + Dir / "-d.fmb" + ": Succeed!\n");
    EXPECT_EQ(Run.Err, Dir / "b.imd" + ": Stream read error.\n" + Dir / "missing.imd" + ": File Not Exists!\n" +
                           Dir / "c.imd" + ": This file is not available!\n" + "-d.fmb: File Not Exists!\n");
    EXPECT_TRUE(PathExists(Dir / "a.tbl"));
    EXPECT_TRUE(PathExists(Dir / "-d.tbl"));
}

TEST(ZandorvikCli, ExitsZeroOnlyWhenEveryPathSucceeded)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", {}, 0));
    WriteFile(Dir / "b.imd", Container("IMD ", {}, 0));
    MakeDirectory(Dir / "c.tbl");
    WriteFile(Dir / "c.imd", Container("IMD ", {}, 0));

    const TCliRun Good = RunCli(Dir, {Dir / "a.fmb", Dir / "b.imd"});
    EXPECT_EQ(Good.Status, 0);
    EXPECT_EQ(Good.Err, "");

    const TCliRun Failed = RunCli(Dir, {Dir / "c.imd"});
    EXPECT_EQ(Failed.Status, 1);
    EXPECT_EQ(Failed.Out, "");
    EXPECT_EQ(Failed.Err, Dir / "c.imd" + ": Cannot create file \"" + Dir / "c.tbl" + "\". Is a directory.\n");
}

TEST(ZandorvikCli, UsageAndOptions)
{
    TTempDir Dir;
    const struct {
        std::vector<std::string> Arguments;
        int Status;
        bool UsageOnOut;
        bool UsageOnErr;
    } Cases[] = {
        {{}, 2, false, true},
        {{"--help"}, 0, true, false},
        {{"-h", "x.imd"}, 0, true, false},
        {{"--bogus", "x.imd"}, 2, false, true},
        {{"--"}, 2, false, true},
    };
    for (const auto& Case : Cases) {
        const TCliRun Run = RunCli(Dir, Case.Arguments);
        const std::string Shown = Case.Arguments.empty() ? "(none)" : Case.Arguments[0];
        EXPECT_EQ(Run.Status, Case.Status) << Shown;
        EXPECT_EQ(Run.Out.find("Usage: zandorvik-cli") == 0, Case.UsageOnOut) << Shown;
        EXPECT_EQ(Run.Err.find("Usage: zandorvik-cli") != std::string::npos, Case.UsageOnErr) << Shown;
    }
}
