// Runs the zandorvik-cli program as a user does and reads what it prints.
#include "Processors.h"
#include "TestSupport.h"
#include "ZandorvikVersion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include "PosixFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace ZandorvikTest;

namespace {

struct TCliRun {
    int Status;
    std::string Out;
    std::string Err;
    // Standard error byte for byte, its carriage returns kept.
    std::string ErrBytes;
};

#ifdef _WIN32

// The program sits in the build's top folder, one above the tests.
std::wstring CliPath()
{
    std::wstring Self(MAX_PATH, L'\0');
    Self.resize(GetModuleFileNameW(nullptr, Self.data(), MAX_PATH));
    return std::filesystem::path(Self).parent_path().parent_path() / ZANDORVIK_CLI_NAME;
}

Zandorvik::TOwnedHandle Inheritable(const std::string& Path, DWORD Access, DWORD Disposition)
{
    SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
    return Zandorvik::TOwnedHandle(CreateFileW(std::filesystem::u8path(Path).wstring().c_str(), Access,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit, Disposition,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Runs Command in the folder WorkIn (the test's own when empty), its output
// kept in Dir, its standard input read from the file Input (none when empty).
TCliRun RunCommand(const TTempDir& Dir, std::wstring Command, const std::wstring& WorkIn = {},
                   const std::string& Input = {})
{
    TCliRun Run{-1, {}, {}, {}};
    {
        const Zandorvik::TOwnedHandle In = Inheritable(Input.empty() ? "NUL" : Input, GENERIC_READ, OPEN_EXISTING);
        const Zandorvik::TOwnedHandle Out = Inheritable(Dir / "out.txt", GENERIC_WRITE, CREATE_ALWAYS);
        const Zandorvik::TOwnedHandle Err = Inheritable(Dir / "err.txt", GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW Startup{};
        Startup.cb = sizeof Startup;
        Startup.dwFlags = STARTF_USESTDHANDLES;
        Startup.hStdInput = In.Get();
        Startup.hStdOutput = Out.Get();
        Startup.hStdError = Err.Get();
        PROCESS_INFORMATION Process{};
        EXPECT_TRUE(CreateProcessW(nullptr, Command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                   WorkIn.empty() ? nullptr : WorkIn.c_str(), &Startup, &Process));
        const Zandorvik::TOwnedHandle Program(Process.hProcess);
        const Zandorvik::TOwnedHandle Thread(Process.hThread);
        EXPECT_EQ(WaitForSingleObject(Program.Get(), 60000), WAIT_OBJECT_0);
        DWORD Status = 0;
        if (GetExitCodeProcess(Program.Get(), &Status))
            Run.Status = static_cast<int>(Status);
    }
    // Lines end in CR LF on Windows; the checks compare lines.
    for (auto [Name, Text] : {std::pair{"out.txt", &Run.Out}, std::pair{"err.txt", &Run.Err}}) {
        for (unsigned char Byte : ReadFile(Dir / Name))
            if (Byte != '\r')
                Text->push_back(static_cast<char>(Byte));
    }
    const TBytes Err = ReadFile(Dir / "err.txt");
    Run.ErrBytes.assign(Err.begin(), Err.end());
    return Run;
}

// Input, when not empty, is a file the program reads as its standard input.
TCliRun RunCliWithInput(const TTempDir& Dir, const std::vector<std::string>& Arguments, const std::string& Input)
{
    // None of the arguments holds a quote or ends in a backslash, so plain
    // quoting is enough for the program's command-line parser.
    std::wstring Command = L"\"" + CliPath() + L"\"";
    for (const std::string& Argument : Arguments)
        Command += L" \"" + std::filesystem::u8path(Argument).wstring() + L"\"";
    return RunCommand(Dir, Command, {}, Input);
}

TCliRun RunCli(const TTempDir& Dir, const std::vector<std::string>& Arguments)
{
    return RunCliWithInput(Dir, Arguments, {});
}

#else

std::string Quote(const std::string& Argument)
{
    std::string Quoted = "'";
    for (char C : Argument)
        Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Quoted + "'";
}

// Runs Program (zandorvik-cli, or a build of it); output goes to files of
// Dir unless Redirections send it elsewhere; Prefix is a command that runs
// the program.
TCliRun RunProgram(const std::string& Program, const TTempDir& Dir, const std::vector<std::string>& Arguments,
                   const std::string& Redirections, const std::string& Prefix)
{
#ifdef ZANDORVIK_CLI_EMULATOR
    std::string Command = Prefix + Quote(ZANDORVIK_CLI_EMULATOR) + " " + Quote(Program);
#else
    std::string Command = Prefix + Quote(Program);
#endif
    for (const std::string& Argument : Arguments)
        Command += " " + Quote(Argument);
    Command += " >" + Quote(Dir / "out.txt") + " 2>" + Quote(Dir / "err.txt") + " </dev/null " + Redirections;
    const int Raw = std::system(Command.c_str());
    const TBytes Out = ReadFile(Dir / "out.txt");
    const TBytes Err = ReadFile(Dir / "err.txt");
    return {WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1, std::string(Out.begin(), Out.end()),
            std::string(Err.begin(), Err.end()), std::string(Err.begin(), Err.end())};
}

TCliRun RunCli(const TTempDir& Dir, const std::vector<std::string>& Arguments, const std::string& Redirections = "",
               const std::string& Prefix = "")
{
    return RunProgram(ZANDORVIK_CLI, Dir, Arguments, Redirections, Prefix);
}

// Input is a file the program reads as its standard input.
TCliRun RunCliWithInput(const TTempDir& Dir, const std::vector<std::string>& Arguments, const std::string& Input)
{
    return RunCli(Dir, Arguments, "<" + Quote(Input));
}

#endif

// The text after the path of a container of its count alone, 8 bytes, that
// promises Count entries (2 or more) of HeaderLength bytes: no count, for no
// such entry fits in it.
std::string CountAlone(int HeaderLength, int Count)
{
    return "Stream read error. The container looks cut short, its last 4 bytes not being a count: " +
           std::to_string(Count) + " entries of a " + std::to_string(HeaderLength) +
           "-byte header each would not fit in its 8 bytes. No entry is whole: the file ends at offset 8 (0x8), "
           "inside the header of entry 1, which starts at offset 4 (0x4).";
}

// What a check adds for a table of one entry that differs in it.
const std::string FirstEntryDiffers = "; they first differ at entry 1 of 1, at offset 4 (0x4)";

// What the program says first when a job count is past the most it runs at
// once: twice the processors it may use, at least 2. Those are the
// processors of its affinity, which it inherits from this test, and which
// a machine limited to a few (taskset, a CI job's share) has fewer of than
// the machine.
std::string JobsWarning(unsigned Asked)
{
    const unsigned Most = std::max(2u, 2 * Zandorvik::UsableProcessors());
    if (Asked <= Most)
        return "";
    return "zandorvik-cli: warning: -j " + std::to_string(Asked) + " is more than twice the processors; " +
           std::to_string(Most) + " jobs run\n";
}

} // namespace

TEST(ZandorvikCli, RebuildsEachPathInOrderAndReportsEachOnItsOwnLine)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", Entry(F, Text("a"), 1), 1));
    WriteFile(Dir / "b.imd", Container("IMD ", {}, 2));
    WriteFile(Dir / "c.imd", Text("nope"));
    WriteFile(Dir / "-d.fmb", Container("FMB ", {}, 0));

    const TCliRun Run =
        RunCli(Dir, {"--", Dir / "a.fmb", Dir / "b.imd", Dir / "missing.imd", Dir / "c.imd", "-d.fmb", Dir / "-d.fmb"});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Out, Dir / "a.fmb" + ": Succeed!\n" + Dir / "-d.fmb" + ": Succeed!\n");
    EXPECT_EQ(Run.Err, Dir / "b.imd" + ": " + CountAlone(I, 2) + "\n" + Dir / "missing.imd" + ": File Not Exists!\n" +
                           Dir / "c.imd" +
                           ": This file is not available! It starts with \"nope\", where a container starts "
                           "with \"IMD \" or \"FMB \".\n" +
                           "-d.fmb: File Not Exists!\n" + "2 rebuilt, 4 failed\n");
    EXPECT_TRUE(PathExists(Dir / "a.tbl"));
    EXPECT_TRUE(PathExists(Dir / "-d.tbl"));
}

TEST(ZandorvikCli, ListShowsEachEntryTheWalkVisitsAndHowItsTableStands)
{
    TTempDir Dir;
    const TBytes First = Entry(F, Text("first"), 1);
    const TBytes Second = EntryWithRecordLength(F, F + 700 + 3, Filler(700, 2), 2);
    WriteFile(Dir / "good.fmb", Container("FMB ", Concat({First, Second, Filler(3)}), 2));
    ASSERT_EQ(RunCli(Dir, {Dir / "good.fmb"}).Status, 0);
    // The same table beside a container whose second entry a mod changed.
    WriteFile(
        Dir / "stale.fmb",
        Container("FMB ", Concat({First, EntryWithRecordLength(F, F + 700 + 3, Filler(700, 4), 2), Filler(3)}), 2));
    WriteFile(Dir / "stale.tbl", ReadFile(Dir / "good.tbl"));
    WriteFile(Dir / "cut.imd", Concat({Text("IMD "), Header(I, I + 5000, 5000, 3), Filler(200), Int32LE(1)}));
    WriteFile(Dir / "none.fmb", Container("FMB ", {}, -7));
    const auto Files = [&] {
        std::vector<TBytes> All;
        for (const char* Name : {"good.fmb", "good.tbl", "stale.fmb", "stale.tbl", "cut.imd", "none.fmb"})
            All.push_back(ReadFile(Dir / Name));
        return All;
    };
    const std::vector<TBytes> Before = Files();

    const TCliRun Run = RunCli(
        Dir, {"-l", Dir / "good.fmb", Dir / "stale.fmb", Dir / "cut.imd", Dir / "none.fmb", Dir / "missing.imd"});
    EXPECT_EQ(Run.Status, 1);
    const std::string Rows = "  entry  offset  record length  data length  next entry\n"
                             "      1       4             33            5          37\n"
                             "      2      37            731          700         768\n";
    // The 3 bytes after the last entry are no entry's.
    const std::string Tail = "  warning: its count is 2, and the 3 bytes from offset 765 (0x2fd) up to the count "
                             "belong to no entry: the count may be too small, or the container cut short\n";
    EXPECT_EQ(Run.Out,
              Dir / "good.fmb" + ": FMB, 772 bytes, count 2\n" + Rows + Tail + "  packed table: 765 bytes\n  " +
                  Dir / "good.tbl" + ": " + std::to_string(Before[1].size() - 8) +
                  " bytes compressed, 765 packed, up to date\n" + Dir / "stale.fmb" + ": FMB, 772 bytes, count 2\n" +
                  Rows + Tail + "  packed table: 765 bytes\n  " + Dir / "stale.tbl" + ": " +
                  std::to_string(Before[1].size() - 8) +
                  " bytes compressed, 765 packed, differs from its container; they first differ at entry 2 "
                  "of 2, at offset 37 (0x25)\n" +
                  Dir / "cut.imd" + ": IMD, 264 bytes, count 1\n" +
                  "  entry  offset  record length  data length  next entry\n"
                  "      1       4           5056         5000        5060\n" +
                  Dir / "none.fmb" + ": FMB, 8 bytes, count -7\n" +
                  "  warning: its count is -7, so its table holds no entry: the container may have been cut short"
                  "\n  packed table: 4 bytes\n  " +
                  Dir / "none.tbl" + ": no table\n");
    EXPECT_EQ(Run.Err, Dir / "cut.imd" +
                           ": Stream read error. Entry 1 of 1, at offset 4 (0x4): its 5000 data bytes run past the end "
                           "of the 264-byte file.\n" +
                           Dir / "missing.imd" + ": File Not Exists!\n");
    EXPECT_EQ(Files(), Before) << "a listing writes nothing";
    EXPECT_FALSE(PathExists(Dir / "none.tbl"));

    const TCliRun Usage = RunCli(Dir, {"--json", Dir / "good.fmb"});
    EXPECT_EQ(Usage.Status, 2);
    EXPECT_EQ(Usage.Err, "zandorvik-cli: --json goes with --list\nTry 'zandorvik-cli --help'.\n");
}

// A negative count stands only in a file too short for an entry, and a
// count of 0 always does, each with its warning; where an entry could lie,
// a negative count is a failure in every command, and its table stays.
TEST(ZandorvikCli, ANegativeCountWhereAnEntryCouldLieFailsEverywhereAndKeepsTheTable)
{
    TTempDir Dir;
    const std::string Negative = Dir / "negative.fmb", Short = Dir / "short.fmb", Zero = Dir / "zero.imd";
    WriteFile(Negative, Container("FMB ", Entry(F, Text("data"), 1), -1912602624));
    WriteFile(Short, Container("FMB ", Filler(F - 1), -3));
    WriteFile(Zero, Container("IMD ", Entry(I, Text("kept"), 1), 0));
    for (const char* Table : {"negative.tbl", "short.tbl", "zero.tbl"})
        WriteFile(Dir / Table, Text("old table"));
    const std::string Failure = Negative + ": Stream read error. The count, at offset 36 (0x24), is -1912602624, and a "
                                           "count cannot be negative: the container looks cut short, its last 4 bytes "
                                           "not being a count.\n";
    const std::string Warnings = "zandorvik-cli: warning: " + Short +
                                 ": its count is -3, so its table holds no entry: the container may have been cut short"
                                 "\nzandorvik-cli: warning: " +
                                 Zero +
                                 ": its count is 0, so its table holds no entry: the container may have been cut short"
                                 "\n";

    const TCliRun Rebuilt = RunCli(Dir, {Negative, Short, Zero});
    EXPECT_EQ(Rebuilt.Status, 1);
    EXPECT_EQ(Rebuilt.Out, Short + ": Succeed!\n" + Zero + ": Succeed!\n");
    EXPECT_EQ(Rebuilt.Err, Failure + Warnings + "2 rebuilt, 1 failed\n");
    EXPECT_EQ(ReadFile(Dir / "negative.tbl"), Text("old table"));
    EXPECT_NE(ReadFile(Dir / "short.tbl"), Text("old table"));
    EXPECT_NE(ReadFile(Dir / "zero.tbl"), Text("old table"));

    const TCliRun Checked = RunCli(Dir, {"-t", Negative, Short, Zero});
    EXPECT_EQ(Checked.Status, 1);
    EXPECT_EQ(Checked.Out, Short + ": up to date\n" + Zero + ": up to date\n");
    EXPECT_EQ(Checked.Err, Failure + Warnings + "2 up to date, 0 differs, 0 no table, 0 damaged, 1 failed\n");

    const TCliRun Listed = RunCli(Dir, {"-l", Negative, Short, Zero});
    EXPECT_EQ(Listed.Status, 1);
    const auto Compressed = [&](const char* Table) { return std::to_string(ReadFile(Dir / Table).size() - 8); };
    EXPECT_EQ(Listed.Out, Negative + ": FMB, 40 bytes, count -1912602624\n" + Short +
                              ": FMB, 35 bytes, count -3\n  warning: its count is -3, so its table holds no entry: the "
                              "container may have been cut short\n  packed table: 4 bytes\n  " +
                              Dir / "short.tbl" + ": " + Compressed("short.tbl") +
                              " bytes compressed, 4 packed, up to date\n" + Zero +
                              ": IMD, 68 bytes, count 0\n  warning: its count is 0, so its table holds no entry: the "
                              "container may have been cut short\n  packed table: 4 bytes\n  " +
                              Dir / "zero.tbl" + ": " + Compressed("zero.tbl") +
                              " bytes compressed, 4 packed, up to date\n");
    EXPECT_EQ(Listed.Err, Failure);
    EXPECT_EQ(ReadFile(Dir / "negative.tbl"), Text("old table"));
}

// A copy that did not finish, cut at every byte: a cut whose count is
// negative where an entry could lie never replaces its table, and one that
// succeeds never does so without a warning.
TEST(ZandorvikCli, NoCutOfAGoodContainerCostsItsTableWithoutAWord)
{
    TTempDir Dir;
    const TBytes Whole = SmallGameContainer();
    std::vector<std::string> Arguments;
    for (std::size_t Size = 4; Size < Whole.size(); ++Size) {
        const std::string Name = "cut" + std::to_string(Size);
        WriteFile(Dir / (Name + ".imd"), TBytes(Whole.begin(), Whole.begin() + static_cast<std::ptrdiff_t>(Size)));
        WriteFile(Dir / (Name + ".tbl"), Text("old table"));
        Arguments.push_back(Dir / (Name + ".imd"));
    }
    const TCliRun Run = RunCli(Dir, Arguments);
    EXPECT_EQ(Run.Status, 1);
    int Negative = 0, Succeeded = 0;
    for (std::size_t Size = 4; Size < Whole.size(); ++Size) {
        const std::string Name = Dir / ("cut" + std::to_string(Size));
        SCOPED_TRACE(Name);
        const bool Kept = ReadFile(Name + ".tbl") == Text("old table");
        const std::int32_t Count = static_cast<std::int32_t>(Whole[Size - 4] | Whole[Size - 3] << 8 |
                                                             Whole[Size - 2] << 16 | Whole[Size - 1] << 24);
        if (Count < 0 && Size - 8 >= static_cast<std::size_t>(I)) {
            ++Negative;
            EXPECT_TRUE(Kept);
            EXPECT_NE(Run.Err.find(Name + ".imd: Stream read error. The count, at "), std::string::npos);
        }
        if (Run.Out.find(Name + ".imd: Succeed!\n") != std::string::npos) {
            ++Succeeded;
            EXPECT_FALSE(Kept);
            EXPECT_NE(Run.Err.find("zandorvik-cli: warning: " + Name + ".imd: "), std::string::npos);
        } else {
            EXPECT_TRUE(Kept);
        }
    }
    EXPECT_GT(Negative, 0);
    EXPECT_GT(Succeeded, 0);
}

// Beside each row, what is odd in how the entry leads to the next; a walk
// that repeats, one line for all it repeats; after the rows, bytes that no
// entry covers before the count, which a rebuild warns of too.
TEST(ZandorvikCli, ListMarksWhatIsOddInAChain)
{
    TTempDir Dir;
    WriteFile(Dir / "odd.fmb", OddChainContainer());
    WriteFile(Dir / "self.fmb", Container("FMB ", EntryWithRecordLength(F, 0, Text("abc"), 1), 5000));
    WriteFile(
        Dir / "small.fmb",
        Container("FMB ", Concat({Entry(F, Text("one"), 1), Entry(F, Text("two"), 2), Entry(F, Text("three"), 3)}), 2));
    const TCliRun Run = RunCli(Dir, {"-l", Dir / "odd.fmb", Dir / "self.fmb", Dir / "small.fmb"});
    EXPECT_EQ(Run.Status, 0);
    const std::string Head = "  entry  offset  record length  data length  next entry\n";
    EXPECT_EQ(Run.Out,
              Dir / "odd.fmb" + ": FMB, 120 bytes, count 10\n" + Head +
                  "      1       4             44           10          48  gap of 6 bytes before the next entry\n"
                  "      2      48             40           20          88  next entry starts inside this one's "
                  "data, 8 bytes before its end\n"
                  "      3      88            -40            0          48  record length leads back to entry 2: "
                  "the walk reads it again\n"
                  "  entries 4 to 10: the walk reads entries 2 and 3 again and again\n"
                  "  packed table: 394 bytes\n  " +
                  Dir / "odd.tbl" + ": no table\n" + Dir / "self.fmb" + ": FMB, 39 bytes, count 5000\n" +
                  "  entry  offset  record length  data length  next entry\n"
                  "      1       4              0            3           4  record length 0 leads to this entry "
                  "itself: the walk reads it again\n"
                  "  entries 2 to 5000: the walk reads entry 1 again and again\n"
                  "  packed table: 155004 bytes\n  " +
                  Dir / "self.tbl" + ": no table\n" + Dir / "small.fmb" + ": FMB, 103 bytes, count 2\n" + Head +
                  "      1       4             31            3          35\n"
                  "      2      35             31            3          66\n"
                  "  warning: its count is 2, and the 33 bytes from offset 66 (0x42) up to the count belong to no "
                  "entry: the count may be too small, or the container cut short\n"
                  "  packed table: 66 bytes\n  " +
                  Dir / "small.tbl" + ": no table\n");
    EXPECT_EQ(Run.Err, "");

    const TCliRun Rebuilt = RunCli(Dir, {Dir / "small.fmb"});
    EXPECT_EQ(Rebuilt.Status, 0);
    EXPECT_EQ(Rebuilt.Out, Dir / "small.fmb" + ": Succeed!\n");
    EXPECT_EQ(Rebuilt.Err, "zandorvik-cli: warning: " + Dir / "small.fmb" +
                               ": its count is 2, and the 33 bytes from offset 66 (0x42) up to the count belong to no "
                               "entry: the count may be too small, or the container cut short\n");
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
    EXPECT_EQ(Good.Err, "2 rebuilt, 0 failed\n");

    const TCliRun Failed = RunCli(Dir, {Dir / "c.imd"});
    EXPECT_EQ(Failed.Status, 1);
    EXPECT_EQ(Failed.Out, "");
    // The system's own text follows, with the closing period.
    const std::string Start = Dir / "c.imd" + ": Cannot create file \"" + Dir / "c.tbl" + "\". ";
    EXPECT_EQ(Failed.Err.substr(0, Start.size()), Start);
    EXPECT_GT(Failed.Err.size(), Start.size() + 2);
    EXPECT_EQ(Failed.Err.substr(Failed.Err.size() - 2), ".\n");
}

TEST(ZandorvikCli, TakesNamesBeyondAnyCodePage)
{
    TTempDir Dir;
    const std::string Name = Dir / "\xe5\x9c\xb0\xe5\x9b\xbe\xd0\x96.fmb"; // Chinese and Cyrillic
    WriteFile(Name, Container("FMB ", Entry(F, Text("wide"), 1), 1));
    const TCliRun Run = RunCli(Dir, {Name});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Out, Name + ": Succeed!\n");
    EXPECT_TRUE(PathExists(Dir / "\xe5\x9c\xb0\xe5\x9b\xbe\xd0\x96.tbl"));
}

TEST(ZandorvikCli, UsageAndOptions)
{
    TTempDir Dir;
    // A usage error is one line of what is wrong and one of where help is.
    const struct {
        std::vector<std::string> Arguments;
        int Status;
        bool UsageOnOut;
        std::string Err;
    } Cases[] = {
        {{}, 2, false, "zandorvik-cli: no container or folder given\nTry 'zandorvik-cli --help'.\n"},
        {{"--help"}, 0, true, ""},
        {{"-h", "x.imd"}, 0, true, ""},
        {{"-rqh", "x.imd"}, 0, true, ""},
        {{"--bogus", "x.imd"}, 2, false, "zandorvik-cli: unknown option '--bogus'\nTry 'zandorvik-cli --help'.\n"},
        {{"-rz", "x.imd"}, 2, false, "zandorvik-cli: unknown option '-z'\nTry 'zandorvik-cli --help'.\n"},
        {{"-j", "-1", "x.imd"}, 2, false, "zandorvik-cli: unknown option '-1'\nTry 'zandorvik-cli --help'.\n"},
        {{"-qjx", "x.imd"}, 2, false, "zandorvik-cli: invalid job count 'x' for -j\nTry 'zandorvik-cli --help'.\n"},
        {{"--"}, 2, false, "zandorvik-cli: no container or folder given\nTry 'zandorvik-cli --help'.\n"},
        {{"--he"}, 0, true, ""},
        {{"--recursive=yes", "x.imd"},
         2,
         false,
         "zandorvik-cli: option '--recursive' doesn't allow an argument\nTry 'zandorvik-cli --help'.\n"},
        {{"--ver", "x.imd"},
         2,
         false,
         "zandorvik-cli: option '--ver' is ambiguous; possibilities: '--verbose' '--version'\nTry 'zandorvik-cli "
         "--help'.\n"},
        {{"x.imd", "--files-from"},
         2,
         false,
         "zandorvik-cli: option '--files-from' requires an argument\nTry 'zandorvik-cli --help'.\n"},
    };
    for (const auto& Case : Cases) {
        const TCliRun Run = RunCli(Dir, Case.Arguments);
        const std::string Shown = Case.Arguments.empty() ? "(none)" : Case.Arguments[0];
        EXPECT_EQ(Run.Status, Case.Status) << Shown;
        EXPECT_EQ(Run.Out.find("Usage: zandorvik-cli") == 0, Case.UsageOnOut) << Shown;
        EXPECT_EQ(Run.Err, Case.Err) << Shown;
    }
}

TEST(ZandorvikCli, AFolderStandsForItsContainersAndRecursiveForItsTree)
{
    TTempDir Dir;
    MakeDirectory(Dir / "game");
    MakeDirectory(Dir / "game/sub");
    MakeDirectory(Dir / "empty");
    WriteFile(Dir / "game/b.FMB", Container("FMB ", {}, 0));
    WriteFile(Dir / "game/a.imd", Container("IMD ", {}, 0));
    WriteFile(Dir / "game/readme.txt", Text("IMD "));
    WriteFile(Dir / "game/sub/c.imd", Text("bad!"));
    const std::string Game = Dir / "game";

    const TCliRun Flat = RunCli(Dir, {Game, Dir / "empty"});
    EXPECT_EQ(Flat.Status, 1);
    EXPECT_EQ(Flat.Out, Game + Sep + "a.imd: Succeed!\n" + Game + Sep + "b.FMB: Succeed!\n");
    EXPECT_EQ(Flat.Err, Dir / "empty" + ": no .imd or .fmb files in this folder\n2 rebuilt, 1 failed\n");
    EXPECT_FALSE(PathExists(Dir / "game/readme.tbl"));

    const TCliRun Deep = RunCli(Dir, {"-r", Game});
    EXPECT_EQ(Deep.Status, 1);
    EXPECT_EQ(Deep.Out, Flat.Out);
    EXPECT_EQ(Deep.Err, Game + Sep + "sub" + Sep +
                            "c.imd: This file is not available! It starts with \"bad!\", where a "
                            "container starts with \"IMD \" or \"FMB \".\n2 rebuilt, 1 failed\n");
}

TEST(ZandorvikCli, CheckTellsWhichTablesAreStaleAndWritesNothing)
{
    TTempDir Dir;
    WriteFile(Dir / "a.imd", Container("IMD ", Entry(I, Text("a"), 1), 1));
    WriteFile(Dir / "b.fmb", Container("FMB ", Entry(F, Text("b"), 2), 1));
    WriteFile(Dir / "c.fmb", Container("FMB ", {}, 0));
    WriteFile(Dir / "d.fmb", Container("FMB ", {}, 3));
    ASSERT_EQ(RunCli(Dir, {Dir / "a.imd", Dir / "b.fmb"}).Status, 0);

    const TCliRun Fresh = RunCli(Dir, {"--check", Dir / "a.imd", Dir / "b.fmb"});
    EXPECT_EQ(Fresh.Status, 0);
    EXPECT_EQ(Fresh.Out, Dir / "a.imd" + ": up to date\n" + Dir / "b.fmb" + ": up to date\n");
    EXPECT_EQ(Fresh.Err, "2 up to date, 0 differs, 0 no table, 0 damaged, 0 failed\n");

    WriteFile(Dir / "b.fmb", Container("FMB ", Entry(F, Text("B"), 2), 1));
    WriteFile(Dir / "e.fmb", Container("FMB ", {}, 0));
    WriteFile(Dir / "e.tbl", Text("not a table"));
    const TBytes Table = ReadFile(Dir / "b.tbl");
    const TCliRun Stale = RunCli(Dir, {"--check", Dir.Path(), Dir / "none.imd"});
    EXPECT_EQ(Stale.Status, 1);
    EXPECT_EQ(Stale.Out, Dir / "a.imd" + ": up to date\n");
    EXPECT_EQ(Stale.Err, Dir / "b.fmb" + ": differs from its container" + FirstEntryDiffers + "\n" + Dir / "c.fmb" +
                             ": no table\n" + Dir / "d.fmb" + ": " + CountAlone(F, 3) + "\n" + Dir / "e.fmb" +
                             ": table is damaged\n" + Dir / "none.imd" + ": File Not Exists!\n" +
                             "1 up to date, 1 differs, 1 no table, 1 damaged, 2 failed\n");
    EXPECT_EQ(ReadFile(Dir / "b.tbl"), Table);
    EXPECT_FALSE(PathExists(Dir / "c.tbl"));

    const TCliRun Quiet = RunCli(Dir, {"--check", "--quiet", Dir / "a.imd", Dir / "c.fmb"});
    EXPECT_EQ(Quiet.Status, 1);
    EXPECT_EQ(Quiet.Out, "");
    EXPECT_EQ(Quiet.Err, Dir / "c.fmb" + ": no table\n");
}

TEST(ZandorvikCli, QuietPrintsFailuresOnly)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", {}, 0));
    const TCliRun Good = RunCli(Dir, {"-q", Dir / "a.fmb"});
    EXPECT_EQ(Good.Status, 0);
    EXPECT_EQ(Good.Out + Good.Err, "");
    const TCliRun Bad = RunCli(Dir, {Dir / "a.fmb", "--quiet", Dir / "b.fmb"});
    EXPECT_EQ(Bad.Status, 1);
    EXPECT_EQ(Bad.Out, "");
    EXPECT_EQ(Bad.Err, Dir / "b.fmb" + ": File Not Exists!\n");
}

// Where a batch had failures or warnings, the end names each again under
// the count, as it was printed, so that one among thousands of lines is not
// lost: on a terminal by itself, elsewhere with --repeat; never under -q.
TEST(ZandorvikCli, TheEndOfABatchNamesEachFailureAndWarningAgain)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", {}, 0));
    WriteFile(Dir / "b.imd", Container("IMD ", {}, 2));
    WriteFile(Dir / "c.fmb", Container("FMB ", Text("left over"), 0));
    const std::vector<std::string> Paths = {Dir / "a.fmb", Dir / "b.imd", Dir / "missing.fmb", Dir / "c.fmb"};
    const TCliRun Plain = RunCli(Dir, Paths);
    std::vector<std::string> Repeated;
    std::istringstream Lines(Plain.Err);
    for (std::string Line; std::getline(Lines, Line);) {
        ASSERT_EQ(Line.find("  "), std::string::npos) << "named again where standard error is a file: " << Line;
        if (Line.rfind("2 rebuilt", 0) == 0)
            continue;
        const std::string Program = "zandorvik-cli: ";
        Repeated.push_back("  " + (Line.rfind(Program, 0) == 0 ? Line.substr(Program.size()) : Line) + "\n");
    }
    ASSERT_EQ(Repeated.size(), 3u) << Plain.Err;

    std::vector<std::string> Arguments = Paths;
    Arguments.insert(Arguments.begin(), "--repeat");
    const TCliRun Asked = RunCli(Dir, Arguments);
    EXPECT_EQ(Asked.Status, 1);
    std::string Expected = Plain.Err;
    for (const std::string& Line : Repeated)
        Expected += Line;
    EXPECT_EQ(Asked.Err, Expected);
    EXPECT_EQ(Asked.Out, Plain.Out);

    Arguments.insert(Arguments.begin(), "-q");
    EXPECT_EQ(RunCli(Dir, Arguments).Err,
              Dir / "b.imd" + ": " + CountAlone(I, 2) + "\n" + Dir / "missing.fmb" + ": File Not Exists!\n");
    // A batch that went well has nothing to name.
    EXPECT_EQ(RunCli(Dir, {"--repeat", Dir / "a.fmb", Dir / "a.fmb"}).Err, "2 rebuilt, 0 failed\n");
}

TEST(ZandorvikCli, ParallelJobsPrintWhatOneJobPrints)
{
    TTempDir Dir;
    std::vector<std::string> Paths;
    for (int Index = 0; Index < 6; ++Index) {
        const std::string Name = Dir / ("c" + std::to_string(Index) + ".fmb");
        WriteFile(Name,
                  Container("FMB ", Repeat(Entry(F, Filler(20000, static_cast<unsigned char>(Index)), 1), 50), 50));
        Paths.push_back(Name);
    }
    // Two containers of one table, the later one's table winning; failures between.
    WriteFile(Dir / "x.imd", Container("IMD ", Entry(I, Text("imd"), 1), 1));
    WriteFile(Dir / "x.fmb", Container("FMB ", Entry(F, Text("fmb"), 1), 1));
    WriteFile(Dir / "bad.imd", Container("IMD ", {}, 5));
    Paths.insert(Paths.begin() + 2, {Dir / "x.imd", Dir / "bad.imd", Dir / "missing.fmb", Dir / "x.fmb"});

    const TCliRun One = RunCli(Dir, Paths);
    const TBytes Table = ReadFile(Dir / "x.tbl");
    for (const unsigned Jobs : {2u, 8u}) {
        std::vector<std::string> Arguments = Paths;
        Arguments.insert(Arguments.begin(), "-j" + std::to_string(Jobs));
        const TCliRun Many = RunCli(Dir, Arguments);
        EXPECT_EQ(Many.Status, One.Status) << Jobs;
        EXPECT_EQ(Many.Out, One.Out) << Jobs;
        EXPECT_EQ(Many.Err, JobsWarning(Jobs) + One.Err) << Jobs;
        EXPECT_EQ(ReadFile(Dir / "x.tbl"), Table) << Jobs;
    }
    EXPECT_EQ(One.Status, 1);
    EXPECT_EQ(Inflate(SplitTableFile(Table).Stream), Packed(1, {Entry(F, Text("fmb"), 1)}));
}

// The figures -v adds to a line, the time left out: the last ", " and what
// follows it, which must be a time in seconds.
std::string WithoutTime(const std::string& Lines)
{
    std::string Kept;
    std::size_t Start = 0;
    for (std::size_t End; (End = Lines.find('\n', Start)) != std::string::npos; Start = End + 1) {
        const std::string Line = Lines.substr(Start, End - Start);
        const std::size_t Comma = Line.rfind(", ");
        const std::string Time = Comma == std::string::npos ? std::string() : Line.substr(Comma + 2);
        const bool IsTime = Time.size() > 5 && Time.compare(Time.size() - 2, 2, " s") == 0 &&
                            Time.find_first_not_of("0123456789.") == Time.size() - 2 && Time[Time.size() - 5] == '.';
        Kept += (IsTime ? Line.substr(0, Comma) : Line) + "\n";
    }
    return Kept;
}

TEST(ZandorvikCli, VerboseAddsTheFiguresOfEachContainerThatPassed)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", Repeat(Entry(F, Filler(1000, 7), 1), 3), 3));
    WriteFile(Dir / "b.imd", Container("IMD ", Entry(I, Text("b"), 1), 1));
    WriteFile(Dir / "c.imd", Container("IMD ", {}, 4));
    const std::string A = std::to_string(
        Packed(3, {Entry(F, Filler(1000, 7), 1), Entry(F, Filler(1000, 7), 1), Entry(F, Filler(1000, 7), 1)}).size());
    const std::string B = std::to_string(Packed(1, {Entry(I, Text("b"), 1)}).size());
    const auto Table = [&](const std::string& Name, const std::string& Packed) {
        // The sizes as -l names them: the stream after the .tbl's 8-byte header.
        const std::size_t Compressed = ReadFile(Dir / Name).size() - 8;
        char Ratio[32];
        std::snprintf(Ratio, sizeof Ratio, "%.1f%%", 100.0 * static_cast<double>(Compressed) / std::stod(Packed));
        return std::to_string(Compressed) + " bytes compressed (" + Ratio + ")";
    };

    const TCliRun Rebuilt = RunCli(Dir, {"-v", Dir / "a.fmb", Dir / "b.imd", Dir / "c.imd"});
    EXPECT_EQ(Rebuilt.Status, 1);
    EXPECT_EQ(WithoutTime(Rebuilt.Out), Dir / "a.fmb" + ": Succeed! 3 entries, " + A + " bytes packed, " +
                                            Table("a.tbl", A) + "\n" + Dir / "b.imd" + ": Succeed! 1 entry, " + B +
                                            " bytes packed, " + Table("b.tbl", B) + "\n");
    EXPECT_EQ(Rebuilt.Err, Dir / "c.imd" + ": " + CountAlone(I, 4) + "\n2 rebuilt, 1 failed\n");

    WriteFile(Dir / "b.imd", Container("IMD ", Entry(I, Text("B"), 1), 1));
    const TCliRun Checked = RunCli(Dir, {"-tv", Dir / "a.fmb", Dir / "b.imd"});
    EXPECT_EQ(Checked.Status, 1);
    EXPECT_EQ(WithoutTime(Checked.Out),
              Dir / "a.fmb" + ": up to date, 3 entries, " + A + " bytes packed, " + Table("a.tbl", A) + "\n");
    EXPECT_EQ(Checked.Err, Dir / "b.imd" + ": differs from its container" + FirstEntryDiffers +
                               "\n1 up to date, 1 differs, 0 no table, 0 damaged, 0 failed\n");

    // Quiet prints failures only, which have no figures.
    const TCliRun Quiet = RunCli(Dir, {"-qv", Dir / "a.fmb", Dir / "c.imd"});
    EXPECT_EQ(Quiet.Out, "");
    EXPECT_EQ(Quiet.Err, Dir / "c.imd" + ": " + CountAlone(I, 4) + "\n");
}

TEST(ZandorvikCli, ContainersThatShareATableAllRunInOrderAndAreNamedInAWarning)
{
    TTempDir Dir;
    const TBytes Imd = Container("IMD ", Entry(I, Text("imd"), 1), 1);
    const TBytes Fmb = Container("FMB ", Entry(F, Text("fmb"), 1), 1);
    const TBytes Bad = Container("FMB ", {}, 2);
    const std::string X = Dir / "x";
    const std::string Shared =
        "zandorvik-cli: warning: " + X + ".imd and " + X + ".fmb share the table " + X + ".tbl; ";
    const struct {
        const char* Name;
        TBytes Fmb;
        std::vector<std::string> Arguments;
        std::string Out;
        std::string Err;
        TBytes Holds; // the packed table x.tbl holds afterwards; a check finds the one before
    } Cases[] = {
        {"both rebuilt",
         Fmb,
         {X + ".imd", X + ".fmb", Dir / "y.fmb"},
         X + ".imd: Succeed!\n" + X + ".fmb: Succeed!\n" + Dir / "y.fmb" + ": Succeed!\n",
         Shared + "it now holds " + X + ".fmb's\n3 rebuilt, 0 failed\n",
         Packed(1, {Entry(F, Text("fmb"), 1)})},
        {"checked",
         Fmb,
         {"--check", X + ".imd", X + ".fmb"},
         X + ".fmb: up to date\n",
         X + ".imd: differs from its container" + FirstEntryDiffers + "\n" + Shared + "it is up to date for " + X +
             ".fmb\n1 up to date, 1 differs, 0 no table, 0 damaged, 0 failed\n",
         Packed(1, {Entry(F, Text("fmb"), 1)})},
        {"the later failed",
         Bad,
         {X + ".imd", X + ".fmb"},
         X + ".imd: Succeed!\n",
         X + ".fmb: " + CountAlone(F, 2) + "\n" + Shared + "it now holds " + X + ".imd's\n1 rebuilt, 1 failed\n",
         Packed(1, {Entry(I, Text("imd"), 1)})},
        {"one container twice",
         Fmb,
         {X + ".fmb", X + ".fmb"},
         X + ".fmb: Succeed!\n" + X + ".fmb: Succeed!\n",
         "2 rebuilt, 0 failed\n",
         Packed(1, {Entry(F, Text("fmb"), 1)})},
        {"quiet", Fmb, {"-q", X + ".fmb", X + ".imd"}, "", "", Packed(1, {Entry(I, Text("imd"), 1)})},
    };
    WriteFile(Dir / "y.fmb", Fmb);
    for (const auto& Case : Cases) {
        WriteFile(X + ".imd", Imd);
        WriteFile(X + ".fmb", Case.Fmb);
        for (const unsigned Jobs : {1u, 4u}) {
            std::vector<std::string> Arguments = Case.Arguments;
            Arguments.insert(Arguments.begin(), "-j" + std::to_string(Jobs));
            const TCliRun Run = RunCli(Dir, Arguments);
            EXPECT_EQ(Run.Out, Case.Out) << Case.Name << " " << Jobs;
            EXPECT_EQ(Run.Err, (Case.Err.empty() ? "" : JobsWarning(Jobs)) + Case.Err) << Case.Name << " " << Jobs;
            EXPECT_EQ(Inflate(SplitTableFile(ReadFile(X + ".tbl")).Stream), Case.Holds) << Case.Name << " " << Jobs;
        }
    }
}

TEST(ZandorvikCli, ParallelJobsOfOneTableThroughAnotherSpellingOfItsFolderRunInTurn)
{
    TTempDir Dir;
    MakeDirectory(Dir / "real");
#ifdef _WIN32
    // One folder, spelled with other case and a "." in it.
    const std::string Other = Dir / "REAL\\.";
    const std::vector<std::string> Left = {"err.txt", "out.txt", "real"};
#else
    const std::string Other = Dir / "link";
    std::filesystem::create_directory_symlink(Dir / "real", Other);
    const std::vector<std::string> Left = {"err.txt", "link", "out.txt", "real"};
#endif
    std::vector<std::string> Paths;
    for (int Index = 0; Index < 3; ++Index) {
        const std::string Name = "c" + std::to_string(Index) + ".fmb";
        WriteFile(Dir / "real" + Sep + Name,
                  Container("FMB ", Repeat(Entry(F, Filler(20000, static_cast<unsigned char>(Index)), 1), 100), 100));
        Paths.push_back(Dir / "real" + Sep + Name);
        Paths.push_back(Other + Sep + Name);
    }
    const TCliRun One = RunCli(Dir, Paths);
    EXPECT_EQ(One.Status, 0);
    EXPECT_EQ(One.Err, "6 rebuilt, 0 failed\n");
    const TBytes Table = ReadFile(Dir / "real" + Sep + "c1.tbl");
    Paths.insert(Paths.begin(), "-j2");
    const TCliRun Two = RunCli(Dir, Paths);
    EXPECT_EQ(Two.Status, One.Status);
    EXPECT_EQ(Two.Out, One.Out);
    EXPECT_EQ(Two.Err, One.Err);
    EXPECT_EQ(ReadFile(Dir / "real" + Sep + "c1.tbl"), Table);
    EXPECT_EQ(Dir.Names(), Left);
}

TEST(ZandorvikCli, RecursiveReachesTheBottomOfATreeDeeperThanAPath)
{
    TTempDir Dir;
    MakeDirectory(Dir / "game");
    WriteFile(Dir / "game/a.imd", Container("IMD ", {}, 0));
    const TDeepTree Deep(Dir / "game", Container("IMD ", {}, 0));
    const TCliRun Run = RunCli(Dir, {"-r", Dir / "game"});
#ifdef _WIN32
    // Where Windows takes long paths, the container is rebuilt; elsewhere
    // its line says what the system said.
    if (Run.Status == 0) {
        EXPECT_EQ(Run.Out, Dir / "game" + Sep + "a.imd: Succeed!\n" + Deep.Container() + ": Succeed!\n");
        EXPECT_EQ(Run.Err, "2 rebuilt, 0 failed\n");
        return;
    }
    const std::string Start = Deep.Container() + ": Cannot open file \"" + Deep.Container() + "\". ";
    EXPECT_EQ(Run.Err.substr(0, Start.size()), Start);
#else
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Out, Dir / "game/a.imd" + ": Succeed!\n");
    EXPECT_EQ(Run.Err, Deep.Container() + ": Cannot open file \"" + Deep.Container() +
                           "\". File name too long.\n1 rebuilt, 1 failed\n");
#endif
}

TEST(ZandorvikCli, PrintedPathsAreEscapedSoThatEachIsOneLine)
{
    TTempDir Dir;
    // A Windows command line is UTF-16, so every byte sequence it gives is UTF-8.
#ifdef _WIN32
    const std::string Odd, OddShown;
#else
    const std::string Odd = "\xff", OddShown = "\\xff";
#endif
    const std::string Forged = "x.imd: Succeed!\n\x1b[1Ay\r" + Odd + "\xc2\x9b\t.imd";
    const TCliRun Run = RunCli(Dir, {"--", Forged});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err, "x.imd: Succeed!\\n\\x1b[1Ay\\r" + OddShown + "\\xc2\\x9b\\t.imd: File Not Exists!\n");
}

TEST(ZandorvikCli, ANameCannotPoseAsAnotherNameOnAnyLine)
{
    // "map\u202egmi.fmb" shows as "mapbmf.imd"; a zero-width space and a
    // byte-order mark hide in a name.
    TTempDir Dir;
    const std::string Name = "map\xe2\x80\xaegmi\xe2\x80\x8b\xef\xbb\xbf.fmb";
    const std::string Shown = "map\\xe2\\x80\\xaegmi\\xe2\\x80\\x8b\\xef\\xbb\\xbf";
    WriteFile(Dir / Name, Container("FMB ", Entry(F, Text("a"), 1), 1));
    for (const std::vector<std::string>& Options :
         {std::vector<std::string>{}, {"-v"}, {"-t"}, {"-l"}, {"-l", "--json"}}) {
        std::vector<std::string> Arguments = Options;
        Arguments.push_back(Dir / Name);
        const TCliRun Run = RunCli(Dir, Arguments);
        const std::string Printed = Run.Out + Run.Err;
        EXPECT_EQ(Run.Status, 0) << Printed;
        for (const char* Raw : {"\xe2\x80\xae", "\xe2\x80\x8b", "\xef\xbb\xbf"})
            EXPECT_EQ(Printed.find(Raw), std::string::npos) << Printed;
        const bool Json = Options.size() == 2;
        EXPECT_NE(Printed.find(Json ? "map\\u202egmi\\u200b\\ufeff.fmb" : Shown + ".fmb"), std::string::npos)
            << Printed;
    }
}

TEST(ZandorvikCli, VersionComesFromTheBuild)
{
    TTempDir Dir;
    const TCliRun Run = RunCli(Dir, {"--version"});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Out, std::string("zandorvik-cli ") + ZANDORVIK_VERSION_TEXT + "\n");
}

TEST(ZandorvikCli, HelpExplainsItAllInOneScreen)
{
    TTempDir Dir;
    const TCliRun Run = RunCli(Dir, {"--help"});
    std::size_t Lines = 0;
    std::size_t Start = 0;
    for (std::size_t End; (End = Run.Out.find('\n', Start)) != std::string::npos; Start = End + 1) {
        EXPECT_LE(End - Start, 79u) << Run.Out.substr(Start, End - Start);
        ++Lines;
    }
    EXPECT_LE(Lines, 24u);
    for (const char* Told : {"--recursive", "--jobs", "--quiet", "--verbose", "--check", "-t,", "--version", "-V,",
                             "twice the processors", "summary", "warning", "\\x1b", "Exit status"})
        EXPECT_NE(Run.Out.find(Told), std::string::npos) << Told;
}

TEST(ZandorvikCli, PathsFromAListRunWithThoseOfTheCommandLineAsOneBatch)
{
    TTempDir Dir;
    MakeDirectory(Dir / "game");
    MakeDirectory(Dir / "game/sub");
    const std::string A = Dir / "a.fmb", D = Dir / "d.imd", Game = Dir / "game";
    // A name beyond any code page: on Windows too the list is UTF-8.
    const std::string Wide = Dir / "\xe5\x9c\xb0\xe5\x9b\xbe.fmb";
    for (const std::string& Name : {A, Wide, Dir / "game/b.fmb", Dir / "game/c.imd", Dir / "game/sub/e.fmb"})
        WriteFile(Name, Container("FMB ", {}, 0));
    WriteFile(D, Container("IMD ", {}, 0));
    const std::string List = Dir / "list.txt";
    const std::string InGame = Game + Sep + "b.fmb: Succeed!\n" + Game + Sep + "c.imd: Succeed!\n";
    const std::string Nul(1, '\0');
    const struct {
        const char* Name;
        std::string List;
        std::vector<std::string> Arguments;
        bool FromInput;
        int Status;
        std::string Out;
        std::string Err;
    } Cases[] = {
        {"lines, a folder among them",
         A + "\n" + Game + "\n",
         {"--files-from", List},
         false,
         0,
         A + ": Succeed!\n" + InGame,
         "3 rebuilt, 0 failed\n"},
        {"each path in its place",
         Wide + "\n" + Dir / "missing.fmb",
         {D, "--files-from=" + List, A},
         false,
         1,
         D + ": Succeed!\n" + Wide + ": Succeed!\n" + A + ": Succeed!\n",
         Dir / "missing.fmb" + ": File Not Exists!\n3 rebuilt, 1 failed\n"},
        {"ended with NUL bytes, from standard input, a folder's tree",
         A + Nul + Game + Nul,
         {"-r0", "--files-from", "-"},
         true,
         0,
         A + ": Succeed!\n" + InGame + Game + Sep + "sub" + Sep + "e.fmb: Succeed!\n",
         "4 rebuilt, 0 failed\n"},
        {"a byte-order mark and a last line without its end",
         "\xef\xbb\xbf" + Wide,
         {"--fi", List},
         false,
         0,
         Wide + ": Succeed!\n",
         ""},
#ifdef _WIN32
        {"lines that end with CR LF",
         A + "\r\n" + D + "\r\n",
         {"--files-from", List},
         false,
         0,
         A + ": Succeed!\n" + D + ": Succeed!\n",
         "2 rebuilt, 0 failed\n"},
#endif
        {"no path at all", "", {"--files-from", "-"}, true, 0, "", ""},
    };
    for (const auto& Case : Cases) {
        WriteFile(List, Text(Case.List));
        const TCliRun Run = Case.FromInput ? RunCliWithInput(Dir, Case.Arguments, List) : RunCli(Dir, Case.Arguments);
        EXPECT_EQ(Run.Status, Case.Status) << Case.Name;
        EXPECT_EQ(Run.Out, Case.Out) << Case.Name;
        EXPECT_EQ(Run.Err, Case.Err) << Case.Name;
    }
}

TEST(ZandorvikCli, AListThatCannotBeReadStopsTheRunBeforeAnything)
{
    TTempDir Dir;
    const std::string A = Dir / "a.fmb";
    WriteFile(A, Container("FMB ", {}, 0));
    WriteFile(Dir / "zero-byte.txt", Text(A + std::string(1, '\0')));
    WriteFile(Dir / "utf16.txt", Text("\xff\xfe"
                                      "a\0"));
    const struct {
        std::string List;
        std::string Err; // its start, where the system's words follow
    } Cases[] = {
        {Dir / "missing.txt", "zandorvik-cli: cannot read the list '" + Dir / "missing.txt" + "': "},
        {Dir.Path(), "zandorvik-cli: cannot read the list '" + Dir.Path() + "': "},
        {Dir / "zero-byte.txt",
         "zandorvik-cli: the list '" + Dir / "zero-byte.txt" +
             "' holds a NUL byte: a list whose paths end with NUL bytes, as find -print0 writes it, needs -0\n"},
        {Dir / "utf16.txt", "zandorvik-cli: the list '" + Dir / "utf16.txt" + "' is UTF-16; it must be UTF-8\n"},
    };
    for (const auto& Case : Cases) {
        const TCliRun Run = RunCli(Dir, {A, "--files-from", Case.List});
        EXPECT_EQ(Run.Status, 2) << Case.List;
        EXPECT_EQ(Run.Out, "") << Case.List;
        EXPECT_EQ(Run.Err.substr(0, Case.Err.size()), Case.Err) << Case.List;
        // One line, and no hint at the options: nothing was wrong with them.
        EXPECT_EQ(Run.Err.find('\n'), Run.Err.size() - 1) << Run.Err;
        EXPECT_FALSE(PathExists(Dir / "a.tbl")) << Case.List;
    }
}

TEST(ZandorvikCli, AJobCountPastTheMostRunsTheMostAndSaysSo)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", {}, 0));
    WriteFile(Dir / "b.fmb", Container("FMB ", {}, 0));
    const TCliRun Run = RunCli(Dir, {"-j", "1000", Dir / "a.fmb", Dir / "b.fmb"});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Err, JobsWarning(1000) + "2 rebuilt, 0 failed\n");
    EXPECT_NE(JobsWarning(1000), "");
    // Quiet: nothing but failures.
    const TCliRun Quiet = RunCli(Dir, {"-qj1000", Dir / "a.fmb", Dir / "b.fmb"});
    EXPECT_EQ(Quiet.Status, 0);
    EXPECT_EQ(Quiet.Err, "");
}

namespace {

// What a terminal shows of Bytes, a line each, trailing spaces left out: a
// CR goes back to the start of the line, whose text what follows
// overwrites. The last is the line the cursor is on.
std::vector<std::string> Screen(const std::string& Bytes)
{
    std::vector<std::string> Lines(1);
    std::size_t Column = 0;
    for (char Byte : Bytes) {
        if (Byte == '\r') {
            Column = 0;
        } else if (Byte == '\n') {
            Lines.back().erase(Lines.back().find_last_not_of(' ') + 1);
            Lines.emplace_back();
            Column = 0;
        } else {
            std::string& Line = Lines.back();
            if (Column < Line.size())
                Line[Column] = Byte;
            else
                Line.push_back(Byte);
            ++Column;
        }
    }
    Lines.back().erase(Lines.back().find_last_not_of(' ') + 1);
    return Lines;
}

// Each progress line drawn in Bytes: what follows a CR, up to the next CR
// or line break, when it tells of containers done.
std::vector<std::string> DrawnLines(const std::string& Bytes)
{
    std::vector<std::string> Drawn;
    for (std::size_t At = Bytes.find('\r'); At != std::string::npos; At = Bytes.find('\r', At + 1)) {
        const std::size_t End = Bytes.find_first_of("\r\n", At + 1);
        const std::string Line = Bytes.substr(At + 1, End == std::string::npos ? End : End - At - 1);
        const std::size_t Slash = Line.find('/');
        if (Slash != std::string::npos && Slash > 0 && Line.find(" done, ") != std::string::npos &&
            Line.find_first_not_of("0123456789") == Slash)
            Drawn.push_back(Line.substr(0, Line.find_last_not_of(' ') + 1));
    }
    return Drawn;
}

std::string Rebuilt(const std::vector<std::string>& Paths)
{
    std::string Out;
    for (const std::string& Path : Paths)
        Out += Path + ": Succeed!\n";
    return Out;
}

// The lines a batch of Count containers drew, as they must be: each tells
// how many are done of all, how many failed (none), the rate, and at times
// the time left and the container Long, which holds the batch up; no more
// than ten a second over Seconds.
void ExpectProgressOfABatch(const std::vector<std::string>& Drawn, std::size_t Count, double Seconds,
                            const std::string& Long)
{
    ASSERT_FALSE(Drawn.empty()) << "in " << Seconds << " s";
    EXPECT_LE(static_cast<double>(Drawn.size()), 10 * Seconds + 1);
    bool Named = false, TimeLeft = false;
    for (const std::string& Line : Drawn) {
        EXPECT_NE(Line.find("/" + std::to_string(Count) + " done, 0 failed, "), std::string::npos) << Line;
        EXPECT_NE(Line.find(" MiB/s"), std::string::npos) << Line;
        EXPECT_LE(Line.size(), 79u) << Line;
        Named = Named || Line.find(Long + " ") != std::string::npos;
        TimeLeft = TimeLeft || Line.find(" left") != std::string::npos;
    }
    EXPECT_TRUE(Named);
    EXPECT_TRUE(TimeLeft);
}

} // namespace

#ifdef _WIN32

namespace {

// A batch long enough for its progress line to show, whatever the speed of
// the machine: a container of many entries that hardly compress, then ten
// small ones. Run(Arguments) runs it and tells whether it ran long enough;
// the large one grows until it does. At one job per processor each table is
// compressed on one thread, so that the time grows with the container however
// many processors there are. The paths as a run of them prints them.
template <typename TRun>
std::vector<std::string> LongBatch(const TTempDir& Dir, TRun Run)
{
    std::vector<std::string> Paths = {Dir / "big.fmb"};
    for (int Index = 0; Index < 10; ++Index) {
        Paths.push_back(Dir / ("s" + std::to_string(Index) + ".fmb"));
        WriteFile(Paths.back(), Container("FMB ", Entry(F, Text("small"), 1), 1));
    }
    TBytes Data(256 * 1024);
    std::uint32_t Seed = 2463534242u;
    for (unsigned char& Byte : Data) {
        Seed ^= Seed << 13;
        Seed ^= Seed >> 17;
        Seed ^= Seed << 5;
        Byte = static_cast<unsigned char>(Seed);
    }
    for (int Entries = 32; Entries <= 512; Entries *= 2) {
        WriteFile(Paths[0], Container("FMB ", Repeat(Entry(F, Data, 1), Entries), Entries));
        std::vector<std::string> Arguments = Paths;
        Arguments.insert(Arguments.begin(), "-j0");
        if (Run(Arguments))
            break;
    }
    return Paths;
}

// The seconds a run of the program takes.
template <typename TRun>
double Timed(TRun Run)
{
    const auto Start = std::chrono::steady_clock::now();
    Run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Whether a run is long enough to test its progress by: a line names the
// large container, which takes a second for that, and the run took one and
// a half, or it took so long that the line must have shown.
bool LongEnough(const std::string& Bytes, double Seconds)
{
    bool Named = false;
    for (const std::string& Line : DrawnLines(Bytes))
        Named = Named || Line.find("big.fmb ") != std::string::npos;
    return (Named && Seconds >= 1.5) || Seconds > 4;
}

} // namespace

// Here no library of the test's holds the program's opening of a file, as
// THeldBatch does on POSIX systems: the batch grows until it runs long
// enough.
TEST(ZandorvikCli, ProgressForcedOntoAFileIsErasedBeforeEachLineAndTheSummary)
{
    TTempDir Dir;
    TCliRun Forced;
    double Seconds = 0;
    const std::vector<std::string> Paths = LongBatch(Dir, [&](std::vector<std::string> Arguments) {
        Arguments.insert(Arguments.begin(), "--progress");
        Seconds = Timed([&] { Forced = RunCli(Dir, Arguments); });
        return LongEnough(Forced.ErrBytes, Seconds);
    });
    EXPECT_EQ(Forced.Status, 0);
    EXPECT_EQ(Forced.Out, Rebuilt(Paths));
    EXPECT_EQ(Screen(Forced.ErrBytes), std::vector<std::string>({"11 rebuilt, 0 failed", ""}));
    ExpectProgressOfABatch(DrawnLines(Forced.ErrBytes), Paths.size(), Seconds, "big.fmb");

    // Standard error is a file, and the line is not forced: none.
    const TCliRun Plain = RunCli(Dir, Paths);
    EXPECT_EQ(Plain.Status, 0);
    EXPECT_EQ(Plain.Err, "11 rebuilt, 0 failed\n");
    EXPECT_EQ(DrawnLines(Plain.ErrBytes), std::vector<std::string>());

    // Forced, it shows under --quiet too (in a run as long as the first),
    // and is gone at the end.
    std::vector<std::string> Quiet = Paths;
    Quiet.insert(Quiet.begin(), {"-q", "--progress", "-j0"});
    const TCliRun Shown = RunCli(Dir, Quiet);
    EXPECT_EQ(Shown.Status, 0);
    EXPECT_EQ(Shown.Out, "");
    EXPECT_NE(DrawnLines(Shown.ErrBytes), std::vector<std::string>());
    EXPECT_EQ(Screen(Shown.ErrBytes), std::vector<std::string>({""}));
}

TEST(ZandorvikCli, ExpandsWildcardsAndTakesSlashQuestionMarkForHelp)
{
    TTempDir Dir;
    WriteFile(Dir / "B.imd", Container("IMD ", {}, 0));
    WriteFile(Dir / "a.imd", Container("IMD ", {}, 0));
    WriteFile(Dir / "c.fmb", Container("FMB ", {}, 0));
    MakeDirectory(Dir / "d.imd");
    const TCliRun Run = RunCli(Dir, {Dir / "*.imd", Dir / "?.fmb", Dir / "*.xyz"});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Out,
              Dir / "a.imd" + ": Succeed!\n" + Dir / "B.imd" + ": Succeed!\n" + Dir / "c.fmb" + ": Succeed!\n");
    EXPECT_EQ(Run.Err, Dir / "*.xyz" + ": File Not Exists!\n3 rebuilt, 1 failed\n");

    const TCliRun Help = RunCli(Dir, {"/?"});
    EXPECT_EQ(Help.Status, 0);
    EXPECT_EQ(Help.Out.find("Usage: zandorvik-cli"), 0u);
}

TEST(ZandorvikCli, ExpandsWildcardsThatCmdPassesOnUntouched)
{
    TTempDir Dir;
    MakeDirectory(Dir / "work");
    WriteFile(Dir / "work/m2.imd", Container("IMD ", {}, 0));
    WriteFile(Dir / "work/m1.fmb", Container("FMB ", {}, 0));
    std::wstring System(MAX_PATH, L'\0');
    System.resize(GetSystemDirectoryW(System.data(), MAX_PATH));
    const TCliRun Run = RunCommand(Dir, L"\"" + System + L"\\cmd.exe\" /c \"\"" + CliPath() + L"\" m*\"",
                                   std::filesystem::u8path(Dir / "work").wstring());
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Out, "m1.fmb: Succeed!\nm2.imd: Succeed!\n");
    EXPECT_TRUE(PathExists(Dir / "work/m1.tbl"));
}

// A module of resources only, released when the object goes.
class TResourceModule {
public:
    explicit TResourceModule(const std::wstring& Path)
        : FModule(LoadLibraryExW(Path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~TResourceModule()
    {
        if (FModule)
            FreeLibrary(FModule);
    }
    TResourceModule(const TResourceModule&) = delete;
    TResourceModule& operator=(const TResourceModule&) = delete;

    // The bytes of one resource, or nothing.
    std::string Bytes(LPCWSTR Type, LPCWSTR Name) const
    {
        const HRSRC Found = FModule ? FindResourceW(FModule, Name, Type) : nullptr;
        const HGLOBAL Loaded = Found ? LoadResource(FModule, Found) : nullptr;
        const char* Data = Loaded ? static_cast<const char*>(LockResource(Loaded)) : nullptr;
        return Data ? std::string(Data, SizeofResource(FModule, Found)) : std::string();
    }

private:
    HMODULE FModule;
};

TEST(ZandorvikCli, TheProgramCarriesItsVersionAndManifest)
{
    const TResourceModule Program(CliPath());
    const std::string Manifest = Program.Bytes(MAKEINTRESOURCEW(24) /* manifest */, MAKEINTRESOURCEW(1));
    for (const char* Declared : {"level=\"asInvoker\"", ">UTF-8</activeCodePage>", ">true</longPathAware>",
                                 "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(Manifest.find(Declared), std::string::npos) << Declared;

    // The fixed part of the version resource: its signature, then the file
    // version as two 32-bit halves.
    const std::string Version = Program.Bytes(MAKEINTRESOURCEW(16) /* version */, MAKEINTRESOURCEW(VS_VERSION_INFO));
    const std::string::size_type At = Version.find("\xbd\x04\xef\xfe");
    ASSERT_NE(At, std::string::npos);
    VS_FIXEDFILEINFO Fixed;
    ASSERT_GE(Version.size(), At + sizeof Fixed);
    std::memcpy(&Fixed, Version.data() + At, sizeof Fixed);
    EXPECT_EQ(HIWORD(Fixed.dwFileVersionMS), ZANDORVIK_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(Fixed.dwFileVersionMS), ZANDORVIK_VERSION_MINOR);
    EXPECT_EQ(HIWORD(Fixed.dwFileVersionLS), ZANDORVIK_VERSION_PATCH);
    const std::u16string Text(reinterpret_cast<const char16_t*>(Version.data()), Version.size() / 2);
    const std::string Wanted = ZANDORVIK_VERSION_TEXT;
    EXPECT_NE(Text.find(std::u16string(Wanted.begin(), Wanted.end())), std::u16string::npos);
}

#else

TEST(ZandorvikCli, ListAsJsonGivesScriptsAnObjectAContainerALine)
{
    TTempDir Dir;
    const TBytes First = Entry(F, Text("first"), 1);
    WriteFile(Dir / "a\x1b\xff.fmb", Container("FMB ", Concat({First, Entry(F, Filler(700, 2), 2)}), 2));
    WriteFile(Dir / "cut.imd", Concat({Text("IMD "), Header(I, I + 5000, 5000, 3), Filler(200), Int32LE(1)}));
    const TCliRun Run = RunCli(Dir, {"-l", "--json", Dir.Path(), Dir / "gone.imd"});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err, "");
    std::vector<nlohmann::json> Objects;
    std::size_t Start = 0;
    for (std::size_t End; (End = Run.Out.find('\n', Start)) != std::string::npos; Start = End + 1)
        Objects.push_back(nlohmann::json::parse(Run.Out.substr(Start, End - Start)));
    ASSERT_EQ(Objects.size(), 3u) << Run.Out;

    // The name's escape and the byte that is no UTF-8, as the other lines show them.
    EXPECT_EQ(Objects[0]["path"], Dir.Path() + "/a\u001b\\xff.fmb");
    // And its very bytes, from which a script has the file back; a path of
    // UTF-8 has none.
    std::string Hex;
    for (const unsigned char Character : Dir / "a\x1b\xff.fmb") {
        char Digits[3];
        std::snprintf(Digits, sizeof Digits, "%02x", Character);
        Hex += Digits;
    }
    EXPECT_EQ(Objects[0]["path_bytes"], Hex);
    EXPECT_EQ(Objects[0]["table"]["path_bytes"], Hex.substr(0, Hex.size() - 6) + "74626c");
    EXPECT_FALSE(Objects[1].contains("path_bytes"));
    EXPECT_EQ(Objects[0]["kind"], "FMB");
    EXPECT_EQ(Objects[0]["count"], 2);
    EXPECT_EQ(Objects[0]["entries"].size(), 2u);
    EXPECT_EQ(Objects[0]["entries"][1]["offset"], 37);
    EXPECT_EQ(Objects[0]["entries"][1]["data_length"], 700);
    EXPECT_EQ(Objects[0]["packed_length"], 4 + 33 + 728);
    EXPECT_EQ(Objects[0]["table"]["state"], "no table");
    EXPECT_FALSE(Objects[0].contains("failure"));

    EXPECT_EQ(Objects[1]["entries"].size(), 1u);
    EXPECT_EQ(Objects[1]["failure"]["message"], "Stream read error.");
    EXPECT_EQ(Objects[1]["failure"]["problem"], "data-past-end");
    EXPECT_EQ(Objects[1]["failure"]["entry"], 1);
    EXPECT_EQ(Objects[1]["failure"]["offset"], 4);
    EXPECT_EQ(Objects[1]["failure"]["detail"],
              "Entry 1 of 1, at offset 4 (0x4): its 5000 data bytes run past the end of the 264-byte file.");

    EXPECT_EQ(Objects[2]["path"], Dir / "gone.imd");
    EXPECT_EQ(Objects[2]["failure"]["message"], "File Not Exists!");
}

// What the text listing marks, as fields a script reads, and a negative
// count that cannot stand as the failure it is.
TEST(ZandorvikCli, ListAsJsonCarriesTheMarksOfAChainAndWhyACountCannotStand)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", OddChainContainer());
    WriteFile(
        Dir / "b.fmb",
        Container("FMB ", Concat({Entry(F, Text("one"), 1), Entry(F, Text("two"), 2), Entry(F, Text("three"), 3)}), 2));
    WriteFile(Dir / "c.fmb", Container("FMB ", Entry(F, Text("data"), 1), -1912602624));
    WriteFile(Dir / "d.fmb", Container("FMB ", Filler(F - 1), -3));
    const TCliRun Run = RunCli(Dir, {"-l", "--json", Dir.Path()});
    EXPECT_EQ(Run.Status, 1);
    std::vector<nlohmann::json> Objects;
    std::size_t Start = 0;
    for (std::size_t End; (End = Run.Out.find('\n', Start)) != std::string::npos; Start = End + 1)
        Objects.push_back(nlohmann::json::parse(Run.Out.substr(Start, End - Start)));
    ASSERT_EQ(Objects.size(), 4u) << Run.Out;

    const nlohmann::json& Entries = Objects[0]["entries"];
    ASSERT_EQ(Entries.size(), 3u);
    EXPECT_EQ(Entries[0]["gap"], 6);
    EXPECT_EQ(Entries[0]["mark"], "gap of 6 bytes before the next entry");
    EXPECT_EQ(Entries[1]["overlap"], 8);
    EXPECT_EQ(Entries[2]["leads_back"], nlohmann::json({{"bytes", 40}, {"entry", 2}}));
    EXPECT_EQ(Objects[0]["repeats"], nlohmann::json({{"first", 4}, {"last", 10}, {"of_first", 2}, {"of_last", 3}}));
    EXPECT_FALSE(Objects[0].contains("warning"));

    EXPECT_FALSE(Objects[1]["entries"][0].contains("mark"));
    EXPECT_EQ(Objects[1]["uncovered"], nlohmann::json({{"offset", 66}, {"length", 33}}));
    EXPECT_EQ(Objects[1]["warning"], "its count is 2, and the 33 bytes from offset 66 (0x42) up to the count belong "
                                     "to no entry: the count may be too small, or the container cut short");

    EXPECT_EQ(Objects[2]["count"], -1912602624);
    EXPECT_EQ(Objects[2]["entries"].size(), 0u);
    EXPECT_FALSE(Objects[2].contains("warning"));
    EXPECT_EQ(Objects[2]["failure"]["message"], "Stream read error.");
    EXPECT_EQ(Objects[2]["failure"]["problem"], "negative-count");
    EXPECT_EQ(Objects[2]["failure"]["offset"], 36);
    EXPECT_EQ(Objects[2]["failure"]["detail"], "The count, at offset 36 (0x24), is -1912602624, and a count cannot "
                                               "be negative: the container looks cut short, its last 4 bytes not "
                                               "being a count.");

    EXPECT_EQ(Objects[3]["warning"],
              "its count is -3, so its table holds no entry: the container may have been cut short");
    EXPECT_FALSE(Objects[3].contains("failure"));
}

TEST(ZandorvikCli, NamesHoldingLineBreaksAndBackslashesAreShownEscaped)
{
    TTempDir Dir;
    WriteFile(Dir / "x\nvictim.imd", Text("IMD "));
    WriteFile(Dir / "a\\n.fmb", Container("FMB ", {}, 0));
    const TCliRun Run = RunCli(Dir, {Dir.Path()});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Out, Dir.Path() + "/a\\\\n.fmb: Succeed!\n");
    EXPECT_EQ(Run.Err, Dir.Path() +
                           "/x\\nvictim.imd: Stream read error. The container looks cut short, its last 4 bytes not "
                           "being a count: 541347145 entries of a 56-byte header each would not fit in its 4 bytes. "
                           "No entry is whole: the file ends at offset 4 (0x4), where entry 1 would start.\n1 "
                           "rebuilt, 1 failed\n");
}

TEST(ZandorvikCli, OutputThatCannotBeWrittenFailsTheRun)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", Entry(F, Text("a"), 1), 1));
    const struct {
        const char* Name;
        std::string Redirections;
    } Cases[] = {
        {"full", ">/dev/full"},
        {"closed", ">&-"},
        {"errors full", "2>/dev/full"},
        {"errors closed", "2>&-"},
    };
    for (const auto& Case : Cases) {
        std::remove((Dir / "a.tbl").c_str());
        const TCliRun Run = RunCli(Dir, {Dir / "a.fmb", Dir / "missing.fmb"}, Case.Redirections);
        EXPECT_EQ(Run.Status, 1) << Case.Name;
        const TCliRun Good = RunCli(Dir, {Dir / "a.fmb"}, Case.Redirections);
        EXPECT_EQ(Good.Status, Case.Name[0] == 'e' ? 0 : 1) << Case.Name;
        // The table is whole: no printed line found its way into it.
        EXPECT_EQ(Inflate(SplitTableFile(ReadFile(Dir / "a.tbl")).Stream), Packed(1, {Entry(F, Text("a"), 1)}))
            << Case.Name;
    }
}

namespace {

std::string FileText(const std::string& Path)
{
    const TBytes Bytes = ReadFile(Path);
    return std::string(Bytes.begin(), Bytes.end());
}

// A batch of eleven containers whose sixth, held.fmb, the program cannot
// open until Release: its runs load the test's HeldOpen library, whose open
// of held.fmb waits for the end of a pipe that Release closes. Whatever the
// count of processors, the five before it are done by then and the line has
// a time left to tell, held.fmb being as small as they are (a large one held
// up would be work of another kind than the line has measured, of which it
// tells no time); the batch lasts as long as the test holds it, with no
// container grown until the run is slow.
class THeldBatch {
public:
    THeldBatch()
    {
        for (int Index = 0; Index < 10; ++Index) {
            FPaths.push_back(FDir / ("s" + std::to_string(Index) + ".fmb"));
            WriteFile(FPaths.back(), Container("FMB ", Entry(F, Text("small"), 1), 1));
        }
        FPaths.insert(FPaths.begin() + 5, FDir / "held.fmb");
        WriteFile(FPaths[5], Container("FMB ", Entry(F, Text("small"), 1), 1));
        int Pipe[2];
        EXPECT_EQ(::pipe2(Pipe, O_CLOEXEC), 0) << std::strerror(errno);
        FWaiting.Reset(Pipe[0]);
        FHolding.Reset(Pipe[1]);
    }

    void Release() { FHolding.Reset(); }

    const TTempDir& Dir() const { return FDir; }
    const std::vector<std::string>& Paths() const { return FPaths; }
    // Options, then the paths, one job per processor.
    std::vector<std::string> Arguments(std::vector<std::string> Options) const
    {
        Options.push_back("-j0");
        Options.insert(Options.end(), FPaths.begin(), FPaths.end());
        return Options;
    }
    // What the command of a run starts with, for sh, so that the program
    // alone (not the shell, nor the emulator of a cross build) loads the
    // library; the reading end of the pipe is the run's (CarryOver).
    std::string Prefix() const
    {
        return "ZANDORVIK_TEST_HOLD_OPEN=" + Quote(FPaths[5]) +
               " ZANDORVIK_TEST_HOLD_FD=" + std::to_string(FWaiting.Get()) +
               " LD_PRELOAD=" + Quote(ZANDORVIK_HELD_OPEN) +
               // The sanitizers' runtime comes after it, which they allow.
               " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" ";
    }
    // In the child that becomes the run, between fork and exec.
    void CarryOver() const { ::fcntl(FWaiting.Get(), F_SETFD, 0); }

private:
    TTempDir FDir;
    std::vector<std::string> FPaths;
    Zandorvik::TOwnedDescriptor FWaiting;
    Zandorvik::TOwnedDescriptor FHolding;
};

struct TTerminalRun {
    int Status;
    // Everything the terminal got, standard output and error as they met;
    // off a terminal, standard error alone.
    std::string Bytes;
    double Seconds;
};

// A run of the program whose output this reads as it comes: as from a
// terminal window, its standard input, output and error a pseudo-terminal;
// or, off one, its standard error a pipe. Redirections follow the command,
// for sh. Held, when given, is the batch the run is held up in.
class TWatchedRun {
public:
    TWatchedRun(bool OnTerminal, const std::vector<std::string>& Arguments, const std::string& Redirections = "",
                const THeldBatch* Held = nullptr)
        : FStart(std::chrono::steady_clock::now())
    {
#ifdef ZANDORVIK_CLI_EMULATOR
        FCommand = "exec " + Quote(ZANDORVIK_CLI_EMULATOR) + " " + Quote(ZANDORVIK_CLI);
#else
        FCommand = "exec " + Quote(ZANDORVIK_CLI);
#endif
        if (Held)
            FCommand = Held->Prefix() + FCommand;
        for (const std::string& Argument : Arguments)
            FCommand += " " + Quote(Argument);
        FCommand += " " + Redirections;
        int Output = -1;
        if (OnTerminal) {
            FPid = ::forkpty(&Output, nullptr, nullptr, nullptr);
        } else {
            int Pipe[2];
            if (::pipe2(Pipe, O_CLOEXEC) != 0) {
                ADD_FAILURE() << "no pipe: " << std::strerror(errno);
                return;
            }
            FPid = ::fork();
            if (FPid == 0 && ::dup2(Pipe[1], 2) != 2)
                ::_exit(126);
            ::close(Pipe[1]);
            Output = Pipe[0];
        }
        if (FPid == 0) {
            if (Held)
                Held->CarryOver();
            ::execl("/bin/sh", "sh", "-c", FCommand.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        FOutput.Reset(Output);
        EXPECT_GT(FPid, 0);
        // Not for the runs started after this one.
        if (FOutput.Valid())
            ::fcntl(FOutput.Get(), F_SETFD, FD_CLOEXEC);
    }
    // A run of Batch with Options.
    TWatchedRun(bool OnTerminal, const THeldBatch& Batch, const std::vector<std::string>& Options,
                const std::string& Redirections = "")
        : TWatchedRun(OnTerminal, Batch.Arguments(Options), Redirections, &Batch)
    {
    }
    TWatchedRun(const TWatchedRun&) = delete;
    TWatchedRun& operator=(const TWatchedRun&) = delete;
    ~TWatchedRun()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }

    bool Reading() const
    {
        return FOutput.Valid();
    }
    int Output() const
    {
        return FOutput.Get();
    }
    const std::string& Bytes() const
    {
        return FRun.Bytes;
    }

    // Reads what has come; at the end, Linux fails the read of a terminal
    // whose program has closed its end, and a pipe reads nothing.
    void ReadSome()
    {
        char Buffer[4096];
        const ssize_t Read = ::read(FOutput.Get(), Buffer, sizeof Buffer);
        if (Read > 0)
            FRun.Bytes.append(Buffer, static_cast<std::size_t>(Read));
        else if (Read == 0 || errno != EINTR)
            FOutput.Reset();
    }

    // Ends a run that has stopped writing, for End to reap.
    void Kill()
    {
        if (FPid > 0)
            ::kill(FPid, SIGKILL);
    }

    TTerminalRun End()
    {
        int Status = 0;
        if (FPid > 0 && ::waitpid(FPid, &Status, 0) == FPid)
            FRun.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
        FPid = -1;
        FRun.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
        return FRun;
    }

    const std::string& Command() const
    {
        return FCommand;
    }

private:
    std::chrono::steady_clock::time_point FStart;
    std::string FCommand;
    pid_t FPid = -1;
    Zandorvik::TOwnedDescriptor FOutput;
    TTerminalRun FRun{-1, {}, 0};
};

// Reads the output of Runs as it comes until each has ended, and releases
// the batches Held as soon as Ready holds of what has come (or no run is
// left to read).
template <typename TReady>
void ReadToTheEnd(const std::vector<TWatchedRun*>& Runs, const std::vector<THeldBatch*>& Held, TReady Ready)
{
    bool Released = false;
    for (;;) {
        if (!Released && Ready()) {
            for (THeldBatch* Batch : Held)
                Batch->Release();
            Released = true;
        }
        std::vector<pollfd> Waits;
        std::vector<TWatchedRun*> Reading;
        for (TWatchedRun* Run : Runs) {
            if (Run->Reading()) {
                Waits.push_back({Run->Output(), POLLIN, 0});
                Reading.push_back(Run);
            }
        }
        if (Reading.empty())
            break;
        const int Count = ::poll(Waits.data(), Waits.size(), 300000);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0) {
            ADD_FAILURE() << "no run wrote for 300 s: " << Reading.front()->Command();
            for (TWatchedRun* Run : Reading)
                Run->Kill();
            break;
        }
        for (std::size_t Index = 0; Index < Waits.size(); ++Index)
            if (Waits[Index].revents != 0)
                Reading[Index]->ReadSome();
    }
    for (THeldBatch* Batch : Held)
        Batch->Release();
}

// Whether Bytes has drawn a line that names the container held up and
// tells the time left: what the tests of the line wait for before they let
// the batch go on.
bool ShowsTheHeldContainer(const std::string& Bytes)
{
    for (const std::string& Line : DrawnLines(Bytes))
        if (Line.find("held.fmb ") != std::string::npos && Line.find(" left") != std::string::npos)
            return true;
    return false;
}

} // namespace

// Standard error is a pipe here, where the Windows test has a file: neither
// is a terminal, and a pipe shows each line as it comes.
TEST(ZandorvikCli, ProgressForcedOntoAFileIsErasedBeforeEachLineAndTheSummary)
{
    // Forced; under --quiet too; and not forced, where standard error is a
    // file: none. All three at once, the line of the first two waited for,
    // so that the third has run as long as they.
    THeldBatch ForcedBatch, QuietBatch, PlainBatch;
    TWatchedRun Plain(false, PlainBatch, {},
                      ">" + Quote(PlainBatch.Dir() / "out.txt") + " 2>" + Quote(PlainBatch.Dir() / "err.txt") +
                          " </dev/null");
    TWatchedRun Quiet(false, QuietBatch, {"-q", "--progress"},
                      ">" + Quote(QuietBatch.Dir() / "out.txt") + " </dev/null");
    TWatchedRun Forced(false, ForcedBatch, {"--progress"}, ">" + Quote(ForcedBatch.Dir() / "out.txt") + " </dev/null");
    ReadToTheEnd({&Plain, &Quiet, &Forced}, {&ForcedBatch, &QuietBatch, &PlainBatch},
                 [&] { return ShowsTheHeldContainer(Forced.Bytes()) && ShowsTheHeldContainer(Quiet.Bytes()); });

    const TTerminalRun Shown = Forced.End();
    const std::vector<std::string>& Paths = ForcedBatch.Paths();
    EXPECT_EQ(Shown.Status, 0);
    EXPECT_EQ(FileText(ForcedBatch.Dir() / "out.txt"), Rebuilt(Paths));
    EXPECT_EQ(Screen(Shown.Bytes), std::vector<std::string>({"11 rebuilt, 0 failed", ""}));
    ExpectProgressOfABatch(DrawnLines(Shown.Bytes), Paths.size(), Shown.Seconds, "held.fmb");

    const TTerminalRun NotForced = Plain.End();
    EXPECT_EQ(NotForced.Status, 0);
    // Held until the line showed, a second into the runs that show it.
    EXPECT_GE(NotForced.Seconds, 1.0);
    EXPECT_EQ(FileText(PlainBatch.Dir() / "out.txt"), Rebuilt(PlainBatch.Paths()));
    EXPECT_EQ(FileText(PlainBatch.Dir() / "err.txt"), "11 rebuilt, 0 failed\n");

    // Under --quiet it shows, and is gone at the end.
    const TTerminalRun QuietRun = Quiet.End();
    EXPECT_EQ(QuietRun.Status, 0);
    EXPECT_EQ(FileText(QuietBatch.Dir() / "out.txt"), "");
    EXPECT_NE(DrawnLines(QuietRun.Bytes), std::vector<std::string>());
    EXPECT_EQ(Screen(QuietRun.Bytes), std::vector<std::string>({""}));
}

TEST(ZandorvikCli, OnATerminalABatchShowsItsProgressOnOneLineThatNoResultLineShares)
{
    // No line under -q, with --no-progress, nor where standard error is not
    // the terminal: each run at once with the one that shows it, started
    // before it and let go when its line is there, so that each has run as
    // long.
    THeldBatch QuietBatch, NoProgressBatch, ToAFileBatch, ShownBatch;
    const std::string ErrorsToAFile = "2>" + Quote(ToAFileBatch.Dir() / "err.txt");
    TWatchedRun Quiet(true, QuietBatch, {"-q"});
    TWatchedRun NoProgress(true, NoProgressBatch, {"--no-progress"});
    TWatchedRun ToAFile(true, ToAFileBatch, {}, ErrorsToAFile);
    TWatchedRun Shown(true, ShownBatch, {});
    ReadToTheEnd({&Quiet, &NoProgress, &ToAFile, &Shown}, {&ShownBatch, &QuietBatch, &NoProgressBatch, &ToAFileBatch},
                 [&] { return ShowsTheHeldContainer(Shown.Bytes()); });

    // Every result whole on its own line, the summary last, and nothing of
    // the progress line left where the cursor stands.
    const auto Results = [](const THeldBatch& Batch) {
        std::vector<std::string> Lines;
        for (const std::string& Path : Batch.Paths())
            Lines.push_back(Path + ": Succeed!");
        return Lines;
    };
    const auto Wanted = [&](const THeldBatch& Batch) {
        std::vector<std::string> Lines = Results(Batch);
        Lines.insert(Lines.end(), {"11 rebuilt, 0 failed", ""});
        return Lines;
    };
    const TTerminalRun Run = Shown.End();
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Screen(Run.Bytes), Wanted(ShownBatch));
    ExpectProgressOfABatch(DrawnLines(Run.Bytes), ShownBatch.Paths().size(), Run.Seconds, "held.fmb");

    std::vector<std::string> ToAFileScreen = Results(ToAFileBatch);
    ToAFileScreen.push_back("");
    const struct {
        const char* Name;
        TWatchedRun& Run;
        std::vector<std::string> Screen;
    } Silent[] = {
        {"quiet", Quiet, {""}},
        {"no progress", NoProgress, Wanted(NoProgressBatch)},
        {"errors to a file", ToAFile, ToAFileScreen},
    };
    for (const auto& Case : Silent) {
        const TTerminalRun Ended = Case.Run.End();
        EXPECT_EQ(Ended.Status, 0) << Case.Name;
        // Held until the line showed, a second into the run that shows it.
        EXPECT_GE(Ended.Seconds, 1.0) << Case.Name;
        EXPECT_EQ(DrawnLines(Ended.Bytes), std::vector<std::string>()) << Case.Name;
        EXPECT_EQ(Screen(Ended.Bytes), Case.Screen) << Case.Name;
    }
    EXPECT_EQ(FileText(ToAFileBatch.Dir() / "err.txt"), "11 rebuilt, 0 failed\n");
}

namespace {

// Runs the program as from a terminal window, to its end.
TTerminalRun RunOnTerminal(const std::vector<std::string>& Arguments)
{
    TWatchedRun Run(true, Arguments);
    ReadToTheEnd({&Run}, {}, [] { return true; });
    return Run.End();
}

} // namespace

// On a terminal the end of a batch names its failures again by itself,
// unless --no-repeat or -q.
TEST(ZandorvikCli, OnATerminalTheEndOfABatchNamesItsFailuresAgain)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", {}, 0));
    const std::vector<std::string> Paths = {Dir / "a.fmb", Dir / "missing.fmb", Dir / "a.fmb"};
    const std::string Missing = Dir / "missing.fmb" + ": File Not Exists!";
    const std::vector<std::string> Shown = Screen(RunOnTerminal(Paths).Bytes);
    EXPECT_EQ(Shown, (std::vector<std::string>{Dir / "a.fmb" + ": Succeed!", Missing, Dir / "a.fmb" + ": Succeed!",
                                               "2 rebuilt, 1 failed", "  " + Missing, ""}));
    std::vector<std::string> Arguments = Paths;
    Arguments.insert(Arguments.begin(), "--no-repeat");
    EXPECT_EQ(Screen(RunOnTerminal(Arguments).Bytes),
              (std::vector<std::string>{Dir / "a.fmb" + ": Succeed!", Missing, Dir / "a.fmb" + ": Succeed!",
                                        "2 rebuilt, 1 failed", ""}));
    Arguments[0] = "-q";
    EXPECT_EQ(Screen(RunOnTerminal(Arguments).Bytes), (std::vector<std::string>{Missing, ""}));
}

TEST(ZandorvikCli, RecursiveReportsWhatItCannotExamine)
{
    TTempDir Dir;
    // A folder that may be read but not searched: what is in it cannot be
    // examined, nor its folders opened. Root reads anything, so the run
    // drops to an unprivileged user for it.
    MakeDirectory(Dir / "half");
    MakeDirectory(Dir / "half/sub");
    WriteFile(Dir / "half/b.imd", Container("IMD ", {}, 0));
    WriteFile(Dir / "half/notes.txt", Text("notes"));
    WriteFile(Dir / "half/sub/c.imd", Container("IMD ", {}, 0));
    ::chmod((Dir / "half").c_str(), 0444);
    const std::string Prefix = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const TCliRun Locked = RunCli(Dir, {"-r", Dir / "half"}, "", Prefix);
    ::chmod((Dir / "half").c_str(), 0755);
    EXPECT_EQ(Locked.Status, 1);
    EXPECT_EQ(Locked.Out, "");
    EXPECT_EQ(Locked.Err, Dir / "half/b.imd: Cannot open file \"" + Dir / "half/b.imd" + "\". Permission denied.\n" +
                              Dir / "half/sub: Cannot open file \"" + Dir / "half/sub" +
                              "\". Permission denied.\n0 rebuilt, 2 failed\n");
}

TEST(ZandorvikCli, ATableInPlaceWhoseFolderCannotBeFlushedIsSaidToBeAtRisk)
{
    TTempDir Dir;
    // A folder that takes new files but may not be read: the new table is
    // renamed into place, but the folder cannot be opened to flush it. Root
    // reads anything, so the run drops to an unprivileged user for it.
    MakeDirectory(Dir / "dropbox");
    const TBytes Bytes = Container("FMB ", Entry(F, Text("a"), 1), 1);
    WriteFile(Dir / "dropbox/a.fmb", Bytes);
    ::chmod((Dir / "dropbox").c_str(), 0333);
    const std::string Prefix = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    for (const char* Quiet : {"-v", "-q"}) {
        const TCliRun Run = RunCli(Dir, {Quiet, Dir / "dropbox/a.fmb"}, "", Prefix);
        EXPECT_EQ(Run.Status, 1) << Quiet;
        EXPECT_EQ(Run.Out.rfind(Dir / "dropbox/a.fmb: Succeed!", 0) == 0, Quiet == std::string("-v")) << Run.Out;
        EXPECT_EQ(Run.Err, "zandorvik-cli: warning: " + Dir / "dropbox/a.tbl" +
                               " is in place, but its folder could not be flushed (Permission denied): it may not "
                               "survive a power cut\n")
            << Quiet;
    }
    ::chmod((Dir / "dropbox").c_str(), 0755);
    EXPECT_EQ(Inflate(SplitTableFile(ReadFile(Dir / "dropbox/a.tbl")).Stream), Packed(1, {Entry(F, Text("a"), 1)}));
}

namespace {

// Runs the program on Arguments in place of this process, a child's, with
// the interrupts as a terminal gives them: a test run in the background of
// a shell would have the program ignore SIGINT.
[[noreturn]] void ExecCli(const std::vector<std::string>& Arguments)
{
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(Signal, SIG_DFL);
    sigset_t None;
    sigemptyset(&None);
    ::sigprocmask(SIG_SETMASK, &None, nullptr);
    std::vector<std::string> Words;
#ifdef ZANDORVIK_CLI_EMULATOR
    Words.push_back(ZANDORVIK_CLI_EMULATOR);
#endif
    Words.push_back(ZANDORVIK_CLI);
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words)
        Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
}

// Starts the program on Arguments, its standard input /dev/null, its
// standard output and error the descriptors Out and Err.
pid_t StartCliOn(const std::vector<std::string>& Arguments, int Out, int Err)
{
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        const int Null = ::open("/dev/null", O_RDWR);
        ::dup2(Null, 0);
        ::dup2(Out, 1);
        ::dup2(Err, 2);
        ExecCli(Arguments);
    }
    return Pid;
}

// Starts the program on Arguments with its standard output to OutPath and
// its standard error to ErrPath.
pid_t StartCli(const std::vector<std::string>& Arguments, const std::string& OutPath,
               const std::string& ErrPath = "/dev/null")
{
    const int Out = ::open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int Err = ::open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t Pid = StartCliOn(Arguments, Out, Err);
    ::close(Out);
    ::close(Err);
    return Pid;
}

} // namespace

TEST(ZandorvikCli, ABatchEndedAtAnyMomentLeavesEachTableOldOrNewAndPrintsOnlyTablesInPlace)
{
    // Many small containers, so that groups of new tables are on their way
    // in whenever the batch is ended.
    const int Count = 400;
    const std::string Older = "an older table";
    for (const int Signal : {SIGINT, SIGKILL}) {
        for (const int Milliseconds : {20, 80, 200}) {
            TTempDir Dir;
            std::vector<TBytes> Tables;
            for (int Index = 0; Index < Count; ++Index) {
                const std::string Name = Dir / ("m" + std::to_string(Index));
                TBytes Data(3000 + 37 * static_cast<std::size_t>(Index), static_cast<unsigned char>(Index));
                for (std::size_t At = 0; At < Data.size(); At += 7)
                    Data[At] = static_cast<unsigned char>(At * 31 + Index);
                WriteFile(Name + ".fmb", Container("FMB ", Entry(F, Data, 1), 1));
                WriteFile(Name + ".tbl", Text(Older));
                Tables.push_back(Packed(1, {Entry(F, Data, 1)}));
            }
            const pid_t Pid = StartCli({"-j", "2", Dir.Path()}, Dir / "out.txt");
            ::usleep(static_cast<useconds_t>(Milliseconds) * 1000);
            ::kill(Pid, Signal);
            int Status = 0;
            ::waitpid(Pid, &Status, 0);
            const std::string When = std::string(strsignal(Signal)) + " after " + std::to_string(Milliseconds) + " ms";

            const TBytes Out = ReadFile(Dir / "out.txt");
            const std::string Printed(Out.begin(), Out.end());
            for (int Index = 0; Index < Count; ++Index) {
                const std::string Name = Dir / ("m" + std::to_string(Index));
                const TBytes Table = ReadFile(Name + ".tbl");
                const bool IsNew = Table != Text(Older);
                if (IsNew) {
                    EXPECT_EQ(Inflate(SplitTableFile(Table).Stream), Tables[static_cast<std::size_t>(Index)])
                        << When << ": " << Name;
                }
                const bool Said = Printed.find(Name + ".fmb: Succeed!\n") != std::string::npos;
                if (Said) {
                    EXPECT_TRUE(IsNew) << When << ": " << Name
                                       << " was said to be rebuilt before its table was in place";
                }
                // An interrupt the program catches lets it print the lines it owes.
                if (Signal != SIGKILL && IsNew) {
                    EXPECT_TRUE(Said) << When << ": " << Name << " is in place without its line";
                }
                if (Signal != SIGKILL) {
                    EXPECT_FALSE(PathExists(Name + ".tbl.zandorvik-new")) << When;
                }
            }
            const TCliRun Again = RunCli(Dir, {"-q", Dir.Path()});
            EXPECT_EQ(Again.Status, 0) << When << ": " << Again.Err;
            for (int Index = 0; Index < Count; ++Index) {
                const std::string Name = Dir / ("m" + std::to_string(Index));
                EXPECT_EQ(Inflate(SplitTableFile(ReadFile(Name + ".tbl")).Stream),
                          Tables[static_cast<std::size_t>(Index)])
                    << When;
                EXPECT_FALSE(PathExists(Name + ".tbl.zandorvik-new")) << When;
            }
        }
    }
}

namespace {

// What a program wrote to a pipe, read until Wanted is in it or the pipe ends.
std::string ReadUntil(int Pipe, const std::string& Wanted, std::string Read = {})
{
    char Buffer[4096];
    while (Read.find(Wanted) == std::string::npos) {
        pollfd Ready{Pipe, POLLIN, 0};
        if (::poll(&Ready, 1, 60000) <= 0) {
            ADD_FAILURE() << "no " << Wanted << " in " << Read;
            break;
        }
        const ssize_t Count = ::read(Pipe, Buffer, sizeof Buffer);
        if (Count <= 0)
            break;
        Read.append(Buffer, static_cast<std::size_t>(Count));
    }
    return Read;
}

} // namespace

TEST(ZandorvikCli, AListIsReadAsTheBatchGoesAndAnInterruptEndsItWithTheLinesItOwes)
{
#ifdef ZANDORVIK_CLI_EMULATOR
    // Under qemu-i386's user-mode emulation, an interrupt caught while the
    // batch's threads run ends the program in std::thread::join with
    // EDEADLK, where no native, sanitizer or Wine run does: this lane cannot
    // tell the emulator's fault from the program's.
    GTEST_SKIP() << "a caught interrupt under qemu-i386";
#endif
    // The list is a FIFO that stays open: the first containers' lines come
    // while the program waits for the rest of it, and an interrupt then
    // ends the batch with its summary, the program ending by the signal.
    for (const int Signal : {SIGINT, SIGTERM}) {
        TTempDir Dir;
        WriteFile(Dir / "a.fmb", Container("FMB ", Entry(F, Text("a"), 1), 1));
        WriteFile(Dir / "b.fmb", Container("FMB ", Entry(F, Text("b"), 1), 1));
        WriteFile(Dir / "c.fmb", Container("FMB ", Entry(F, Text("c"), 1), 1));
        const std::string Fifo = Dir / "list";
        ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
        int Out[2];
        ASSERT_EQ(::pipe2(Out, O_CLOEXEC), 0);
        const int Err = ::open((Dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t Pid = StartCliOn({"-j", "2", "--files-from", Fifo}, Out[1], Err);
        ::close(Out[1]);
        ::close(Err);
        const int List = ::open(Fifo.c_str(), O_WRONLY);
        ASSERT_GE(List, 0);
        const std::string Lines = Dir / "a.fmb" + "\n" + Dir / "b.fmb" + "\n";
        ASSERT_EQ(::write(List, Lines.data(), Lines.size()), static_cast<ssize_t>(Lines.size()));
        std::string Printed = ReadUntil(Out[0], Dir / "b.fmb: Succeed!\n");
        ::kill(Pid, Signal);
        Printed = ReadUntil(Out[0], "\n\n", Printed); // to its end
        int Status = 0;
        ::waitpid(Pid, &Status, 0);
        ::close(List);
        ::close(Out[0]);

        EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << Status;
        EXPECT_EQ(Printed, Dir / "a.fmb: Succeed!\n" + Dir / "b.fmb: Succeed!\n");
        const TBytes Summary = ReadFile(Dir / "err.txt");
        EXPECT_EQ(std::string(Summary.begin(), Summary.end()),
                  "Interrupted after 2 containers (2 rebuilt, 0 failed): the rest were left as they were.\n");
        EXPECT_EQ(Inflate(SplitTableFile(ReadFile(Dir / "b.tbl")).Stream), Packed(1, {Entry(F, Text("b"), 1)}));
        EXPECT_FALSE(PathExists(Dir / "c.tbl"));
    }
}

TEST(ZandorvikCli, CtrlCOnATerminalSaysWhatWasDoneAndThatTheRestWasLeft)
{
#ifdef ZANDORVIK_CLI_EMULATOR
    // Under qemu-i386's user-mode emulation, an interrupt caught while the
    // batch's threads run ends the program in std::thread::join with
    // EDEADLK, where no native, sanitizer or Wine run does: this lane cannot
    // tell the emulator's fault from the program's.
    GTEST_SKIP() << "a caught interrupt under qemu-i386";
#endif
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", Entry(F, Text("a"), 1), 1));
    const std::string Fifo = Dir / "list";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    int Terminal = -1;
    const pid_t Pid = ::forkpty(&Terminal, nullptr, nullptr, nullptr);
    if (Pid == 0)
        ExecCli({"--progress", "--files-from", Fifo});
    ASSERT_GT(Pid, 0);
    const int List = ::open(Fifo.c_str(), O_WRONLY);
    ASSERT_GE(List, 0);
    const std::string Line = Dir / "a.fmb" + "\n";
    ASSERT_EQ(::write(List, Line.data(), Line.size()), static_cast<ssize_t>(Line.size()));
    std::string Shown = ReadUntil(Terminal, "a.fmb: Succeed!\r\n");
    // What the terminal's driver makes of Ctrl+C: SIGINT to the program.
    ASSERT_EQ(::write(Terminal, "\x03", 1), 1);
    Shown = ReadUntil(Terminal, "as they were.\r\n", Shown);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    ::close(List);
    ::close(Terminal);
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGINT) << Status;
    // The summary is written over the terminal's "^C".
    EXPECT_NE(Shown.find("a.fmb: Succeed!\r\n^C\rInterrupted after 1 container (1 rebuilt, 0 failed): the rest "
                         "were left as they were.\r\n"),
              std::string::npos)
        << Shown;
}

TEST(ZandorvikCli, ABatchWhoseOutputIsClosedStopsWithEveryTableWhole)
{
    // More containers than a batch has on its way at once, so that one that
    // stops at once leaves some as they were.
    const int Count = 1500;
    TTempDir Dir;
    for (int Index = 0; Index < Count; ++Index)
        WriteFile(Dir / ("m" + std::to_string(Index) + ".fmb"), Container("FMB ", Entry(F, Text("m"), 1), 1));
    int Out[2];
    ASSERT_EQ(::pipe2(Out, O_CLOEXEC), 0);
    ::close(Out[0]); // as "| head -0" does
    const int ErrFile = ::open((Dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t Pid = StartCliOn({"-j", "2", Dir.Path()}, Out[1], ErrFile);
    ::close(Out[1]);
    ::close(ErrFile);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 1) << Status;
    const TBytes ErrBytes = ReadFile(Dir / "err.txt");
    const std::string Err(ErrBytes.begin(), ErrBytes.end());
    EXPECT_EQ(Err.rfind("The output was closed after ", 0), 0u) << Err;
    EXPECT_NE(Err.find("): the rest were left as they were.\n"), std::string::npos) << Err;
    int Left = 0;
    for (int Index = 0; Index < Count; ++Index) {
        const std::string Name = Dir / ("m" + std::to_string(Index));
        if (!PathExists(Name + ".tbl")) {
            ++Left;
        } else if (Index % 50 == 0) {
            EXPECT_EQ(Inflate(SplitTableFile(ReadFile(Name + ".tbl")).Stream), Packed(1, {Entry(F, Text("m"), 1)}))
                << Name;
        }
    }
    EXPECT_GT(Left, 0) << "the batch went on to its end";
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_EQ(Entry.path().string().find("zandorvik-new"), std::string::npos) << Entry.path();
}

TEST(ZandorvikCli, MemoryThatRunsOutAnywhereInABatchCostsNoMoreThanTheLinesOfItsContainers)
{
    TTempDir Dir;
    const std::string Older = "an older table";
    const struct {
        std::string Name;
        TBytes Bytes;
        TBytes Table;
        bool HadTable;
        std::string Line; // after the path, when memory does not run out
    } Containers[] = {
        {"a.fmb", Container("FMB ", Entry(F, Text("first"), 1), 1), Packed(1, {Entry(F, Text("first"), 1)}), true,
         "Succeed!"},
        {"b.fmb", Container("FMB ", Entry(F, TBytes(5000, 7), 2), 1), Packed(1, {Entry(F, TBytes(5000, 7), 2)}), false,
         "Succeed!"},
        {"c.imd",
         Container("IMD ", Entry(I, Text("cut"), 3), 2),
         {},
         true,
         "Stream read error. The container looks cut short, its last 4 bytes not being a count: 2 entries of a "
         "56-byte header each would not fit in its 67 bytes. Its last whole entry is entry 1, at offset 4 (0x4); the "
         "file ends at offset 67 (0x43), inside the header of entry 2, which starts at offset 63 (0x3f)."},
        {"d.fmb", Container("FMB ", Entry(F, Text("fourth"), 4), 1), Packed(1, {Entry(F, Text("fourth"), 4)}), true,
         "Succeed!"},
        {"e.fmb", Container("FMB ", {}, 0), Packed(0, {}), false, "Succeed!"},
    };
    for (const auto& Each : Containers)
        WriteFile(Dir / Each.Name, Each.Bytes);
    const auto Table = [&](const std::string& Name) { return Dir / (Name.substr(0, 1) + ".tbl"); };
    for (const char* Jobs : {"1", "3"}) {
        // Every allocation of a small batch in turn, until one run makes
        // fewer than the one it was told to fail.
        for (int Nth = 0;; Nth += Nth < 400 ? 1 : 7) {
            for (const auto& Each : Containers) {
                if (Each.HadTable)
                    WriteFile(Table(Each.Name), Text(Older));
                else
                    std::filesystem::remove(Table(Each.Name));
            }
            const std::string Mark = Dir / "failed";
            std::filesystem::remove(Mark);
            std::vector<std::string> Arguments = {"-j", Jobs};
            for (const auto& Each : Containers)
                Arguments.push_back(Dir / Each.Name);
            const TCliRun Run = RunProgram(ZANDORVIK_CLI_FAILING, Dir, Arguments, "",
                                           "ZANDORVIK_TEST_FAIL_ALLOCATION=" + std::to_string(Nth) +
                                               " ZANDORVIK_TEST_FAILED_MARK=" + Quote(Mark) + " ");
            const std::string When = std::string(Jobs) + " jobs, allocation " + std::to_string(Nth) + " failing";
            ASSERT_TRUE(Run.Status == 0 || Run.Status == 1) << When << ": " << Run.Err;
            const std::string All = Run.Out + Run.Err;
            // Either the batch never started, or each container has its
            // one line: what it says without the failure (a failure's
            // message perhaps without its detail), or that memory ran out.
            const bool Started = All.find(Dir / Containers[0].Name + ": ") != std::string::npos;
            for (const auto& Each : Containers) {
                const std::string Said = Dir / Each.Name + ": " + Each.Line + "\n";
                const std::string::size_type Detail = Each.Line.find(". ");
                const std::string Bare = Detail == std::string::npos
                                             ? Said
                                             : Dir / Each.Name + ": " + Each.Line.substr(0, Detail + 1) + "\n";
                const std::string OutOfMemory = Dir / Each.Name + ": Out of memory.\n";
                const std::size_t Lines = (All.find(Said) != std::string::npos) +
                                          (Bare != Said && All.find(Bare) != std::string::npos) +
                                          (All.find(OutOfMemory) != std::string::npos);
                EXPECT_EQ(Lines, Started ? 1u : 0u) << When << ", " << Each.Name << ":\n" << All;
                const bool InPlace = PathExists(Table(Each.Name)) && ReadFile(Table(Each.Name)) != Text(Older);
                if (Run.Out.find(Said) != std::string::npos && Each.Line == "Succeed!") {
                    EXPECT_TRUE(InPlace) << When << ", " << Each.Name;
                }
                if (InPlace) {
                    EXPECT_EQ(Inflate(SplitTableFile(ReadFile(Table(Each.Name))).Stream), Each.Table)
                        << When << ", " << Each.Name;
                    // A table in place is never told as failed.
                    EXPECT_NE(Run.Out.find(Said), std::string::npos) << When << ", " << Each.Name << ":\n" << All;
                }
                EXPECT_FALSE(PathExists(Table(Each.Name) + ".zandorvik-new")) << When << ", " << Each.Name;
            }
            if (!PathExists(Mark)) {
                EXPECT_EQ(Run.Status, 1) << When;
                EXPECT_GT(Nth, 20) << "a batch makes more allocations than that";
                break;
            }
        }
    }
}

// The first Count processors this process may run on, as taskset's list;
// empty where it may run on fewer.
std::string FirstProcessors(unsigned Count)
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof Set, &Set) != 0)
        return "";
    std::string List;
    for (int Cpu = 0; Cpu < CPU_SETSIZE && Count > 0; ++Cpu) {
        if (!CPU_ISSET(Cpu, &Set))
            continue;
        List += (List.empty() ? "" : ",") + std::to_string(Cpu);
        --Count;
    }
    return Count == 0 ? List : "";
}

TEST(ZandorvikCli, MemoryThatRunsOutAnywhereInALargeRebuildFailsThatContainerAloneOrFallsBackToZlib)
{
    // Just past the size from which the exact deflate runs on every
    // processor, in text that compresses quickly, with bytes that do not
    // repeat among it so that the guesses meet the true parse.
    TTempDir Dir;
    TBytes Body;
    const int Entries = 129;
    std::uint32_t Seed = 7;
    for (int Index = 0; Index < Entries; ++Index) {
        TBytes Data(64 << 10);
        for (std::size_t At = 0; At < Data.size(); ++At) {
            Seed = Seed * 1103515245u + 12345u;
            Data[At] = At % 256 < 8 ? static_cast<unsigned char>(Seed >> 24)
                                    : static_cast<unsigned char>('a' + (At / 7 + Index) % 23);
        }
        const TBytes One = Entry(F, Data, static_cast<unsigned char>(Index));
        Body.insert(Body.end(), One.begin(), One.end());
    }
    const TBytes Bytes = Container("FMB ", Body, Entries);
    ASSERT_GT(Bytes.size(), 8u << 20);
    // zlib's own stream of the table, which either engine writes.
    const TBytes Expected = ZlibDeflate(ExpectedTable(Bytes));
    const std::string Path = Dir / "large.fmb";
    const std::string Table = Dir / "large.tbl";
    WriteFile(Path, Bytes);
    const std::string Older = "an older table";
    for (unsigned Processors = 1; Processors <= 4; ++Processors) {
        const std::string List = FirstProcessors(Processors);
        if (List.empty())
            break;
        const std::string Limited = "taskset -c " + List + " ";
        const std::string Counted = Dir / "count";
        const TCliRun Whole = RunProgram(ZANDORVIK_CLI_FAILING, Dir, {"-j", "1", Path}, "",
                                         "ZANDORVIK_TEST_COUNT_ALLOCATIONS=" + Quote(Counted) + " " + Limited);
        ASSERT_EQ(Whole.Status, 0) << Whole.Err;
        const TBytes CountText = ReadFile(Counted);
        const unsigned long Count = std::strtoul(std::string(CountText.begin(), CountText.end()).c_str(), nullptr, 10);
        ASSERT_GT(Count, 20u);
        std::cout << Processors << " processors: " << Count << " allocations, each failing in turn\n";
        for (unsigned long Nth = 0; Nth < Count; ++Nth) {
            WriteFile(Table, Text(Older));
            const TCliRun Run = RunProgram(ZANDORVIK_CLI_FAILING, Dir, {"-j", "1", Path}, "",
                                           "ZANDORVIK_TEST_FAIL_ALLOCATION=" + std::to_string(Nth) + " " + Limited);
            const std::string When =
                std::to_string(Processors) + " processors, allocation " + std::to_string(Nth) + " failing";
            ASSERT_TRUE(Run.Status == 0 || Run.Status == 1) << When << ": " << Run.Err;
            const bool Succeeded = Run.Out.find(Path + ": Succeed!\n") != std::string::npos;
            const bool Failed = (Run.Out + Run.Err).find(Path + ": Out of memory.\n") != std::string::npos;
            const bool Started = (Run.Out + Run.Err).find(Path + ": ") != std::string::npos;
            EXPECT_TRUE(!Started || Succeeded != Failed) << When << ":\n" << Run.Out << Run.Err;
            const TBytes Now = ReadFile(Table);
            if (Now != Text(Older)) {
                EXPECT_TRUE(SplitTableFile(Now).Stream == Expected) << When;
            } else {
                EXPECT_FALSE(Succeeded) << When << ": said to be rebuilt, its old table still there";
            }
            EXPECT_FALSE(PathExists(Table + ".zandorvik-new")) << When;
        }
    }
}

TEST(ZandorvikCli, ABatchKeepsWithinTheOpenFilesItMayHold)
{
    // Far more containers than the limit has room for files, at one job
    // and at several: the groups shrink to fit.
    TTempDir Dir;
    for (int Index = 0; Index < 300; ++Index)
        WriteFile(Dir / ("m" + std::to_string(Index) + ".fmb"),
                  Container("FMB ", Entry(F, TBytes(500, static_cast<unsigned char>(Index)), 1), 1));
    for (const char* Jobs : {"1", "4"}) {
        const TCliRun Run = RunCli(Dir, {"-q", "-j", Jobs, Dir.Path()}, "", "ulimit -n 64 && ");
        EXPECT_EQ(Run.Status, 0) << Jobs << " jobs: " << Run.Err.substr(0, 300);
        EXPECT_EQ(Run.Err, "");
    }
    for (int Index = 0; Index < 300; ++Index)
        EXPECT_EQ(Inflate(SplitTableFile(ReadFile(Dir / ("m" + std::to_string(Index) + ".tbl"))).Stream),
                  Packed(1, {Entry(F, TBytes(500, static_cast<unsigned char>(Index)), 1)}));
}

#endif
