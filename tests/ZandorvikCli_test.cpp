// Runs the zandorvik-cli program as a user does and reads what it prints.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

using namespace ZandorvikTest;

namespace {

struct TCliRun {
    int Status;
    std::string Out;
    std::string Err;
};

#ifdef _WIN32

// The program sits in the build's top folder, one above the tests.
std::wstring CliPath()
{
    std::wstring Self(MAX_PATH, L'\0');
    Self.resize(GetModuleFileNameW(nullptr, Self.data(), MAX_PATH));
    return std::filesystem::path(Self).parent_path().parent_path() / ZANDORVIK_CLI_NAME;
}

THandle Inheritable(const std::string& Path, DWORD Access, DWORD Disposition)
{
    SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
    return THandle(CreateFileW(std::filesystem::u8path(Path).wstring().c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &Inherit, Disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TCliRun RunCli(const TTempDir& Dir, const std::vector<std::string>& Arguments)
{
    // None of the arguments holds a quote or ends in a backslash, so plain
    // quoting is enough for the program's command-line parser.
    std::wstring Command = L"\"" + CliPath() + L"\"";
    for (const std::string& Argument : Arguments)
        Command += L" \"" + std::filesystem::u8path(Argument).wstring() + L"\"";
    TCliRun Run{-1, {}, {}};
    {
        const THandle In = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
        const THandle Out = Inheritable(Dir / "out.txt", GENERIC_WRITE, CREATE_ALWAYS);
        const THandle Err = Inheritable(Dir / "err.txt", GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW Startup{};
        Startup.cb = sizeof Startup;
        Startup.dwFlags = STARTF_USESTDHANDLES;
        Startup.hStdInput = In.Get();
        Startup.hStdOutput = Out.Get();
        Startup.hStdError = Err.Get();
        PROCESS_INFORMATION Process{};
        EXPECT_TRUE(CreateProcessW(nullptr, Command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &Startup, &Process));
        const THandle Program(Process.hProcess);
        const THandle Thread(Process.hThread);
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
    return Run;
}

#else

std::string Quote(const std::string& Argument)
{
    std::string Quoted = "'";
    for (char C : Argument)
        Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Quoted + "'";
}

TCliRun RunCli(const TTempDir& Dir, const std::vector<std::string>& Arguments)
{
#ifdef ZANDORVIK_CLI_EMULATOR
    std::string Command = Quote(ZANDORVIK_CLI_EMULATOR) + " " + Quote(ZANDORVIK_CLI);
#else
    std::string Command = Quote(ZANDORVIK_CLI);
#endif
    for (const std::string& Argument : Arguments)
        Command += " " + Quote(Argument);
    Command += " >" + Quote(Dir / "out.txt") + " 2>" + Quote(Dir / "err.txt") + " </dev/null";
    const int Raw = std::system(Command.c_str());
    const TBytes Out = ReadFile(Dir / "out.txt");
    const TBytes Err = ReadFile(Dir / "err.txt");
    return {WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1, std::string(Out.begin(), Out.end()),
            std::string(Err.begin(), Err.end())};
}

#endif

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
    WriteFile(Name, Container("FMB ", Entry(28, Text("wide"), 1), 1));
    const TCliRun Run = RunCli(Dir, {Name});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Out, Name + ": Succeed!\n");
    EXPECT_TRUE(PathExists(Dir / "\xe5\x9c\xb0\xe5\x9b\xbe\xd0\x96.tbl"));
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
