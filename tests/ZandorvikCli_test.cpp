// Runs the zandorvik-cli program as a user does and reads what it prints.
#include "TestSupport.h"
#include "ZandorvikVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
    return THandle(CreateFileW(std::filesystem::u8path(Path).wstring().c_str(), Access,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit, Disposition, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
}

// Runs Command in the folder WorkIn (the test's own when empty), its output
// kept in Dir.
TCliRun RunCommand(const TTempDir& Dir, std::wstring Command, const std::wstring& WorkIn = {})
{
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
                                   WorkIn.empty() ? nullptr : WorkIn.c_str(), &Startup, &Process));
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

TCliRun RunCli(const TTempDir& Dir, const std::vector<std::string>& Arguments)
{
    // None of the arguments holds a quote or ends in a backslash, so plain
    // quoting is enough for the program's command-line parser.
    std::wstring Command = L"\"" + CliPath() + L"\"";
    for (const std::string& Argument : Arguments)
        Command += L" \"" + std::filesystem::u8path(Argument).wstring() + L"\"";
    return RunCommand(Dir, Command);
}

#else

std::string Quote(const std::string& Argument)
{
    std::string Quoted = "'";
    for (char C : Argument)
        Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Quoted + "'";
}

// Output goes to files of Dir unless Redirections send it elsewhere.
TCliRun RunCli(const TTempDir& Dir, const std::vector<std::string>& Arguments, const std::string& Redirections = "")
{
#ifdef ZANDORVIK_CLI_EMULATOR
    std::string Command = Quote(ZANDORVIK_CLI_EMULATOR) + " " + Quote(ZANDORVIK_CLI);
#else
    std::string Command = Quote(ZANDORVIK_CLI);
#endif
    for (const std::string& Argument : Arguments)
        Command += " " + Quote(Argument);
    Command += " >" + Quote(Dir / "out.txt") + " 2>" + Quote(Dir / "err.txt") + " </dev/null " + Redirections;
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

    const TCliRun Run =
        RunCli(Dir, {"--", Dir / "a.fmb", Dir / "b.imd", Dir / "missing.imd", Dir / "c.imd", "-d.fmb", Dir / "-d.fmb"});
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
#ifdef _WIN32
    const std::string Sep = "\\";
#else
    const std::string Sep = "/";
#endif

    const TCliRun Flat = RunCli(Dir, {Game, Dir / "empty"});
    EXPECT_EQ(Flat.Status, 1);
    EXPECT_EQ(Flat.Out, Game + Sep + "a.imd: Succeed!\n" + Game + Sep + "b.FMB: Succeed!\n");
    EXPECT_EQ(Flat.Err, Dir / "empty" + ": File Not Exists!\n");
    EXPECT_FALSE(PathExists(Dir / "game/readme.tbl"));

    const TCliRun Deep = RunCli(Dir, {"-r", Game});
    EXPECT_EQ(Deep.Status, 1);
    EXPECT_EQ(Deep.Out, Flat.Out);
    EXPECT_EQ(Deep.Err, Game + Sep + "sub" + Sep + "c.imd: This file is not available!\n");
}

TEST(ZandorvikCli, CheckTellsWhichTablesAreStaleAndWritesNothing)
{
    TTempDir Dir;
    WriteFile(Dir / "a.imd", Container("IMD ", Entry(56, Text("a"), 1), 1));
    WriteFile(Dir / "b.fmb", Container("FMB ", Entry(28, Text("b"), 2), 1));
    WriteFile(Dir / "c.fmb", Container("FMB ", {}, 0));
    WriteFile(Dir / "d.fmb", Container("FMB ", {}, 3));
    ASSERT_EQ(RunCli(Dir, {Dir / "a.imd", Dir / "b.fmb"}).Status, 0);

    const TCliRun Fresh = RunCli(Dir, {"--check", Dir / "a.imd", Dir / "b.fmb"});
    EXPECT_EQ(Fresh.Status, 0);
    EXPECT_EQ(Fresh.Out, Dir / "a.imd" + ": up to date\n" + Dir / "b.fmb" + ": up to date\n");
    EXPECT_EQ(Fresh.Err, "");

    WriteFile(Dir / "b.fmb", Container("FMB ", Entry(28, Text("B"), 2), 1));
    WriteFile(Dir / "e.fmb", Container("FMB ", {}, 0));
    WriteFile(Dir / "e.tbl", Text("not a table"));
    const TBytes Table = ReadFile(Dir / "b.tbl");
    const TCliRun Stale = RunCli(Dir, {"--check", Dir.Path(), Dir / "none.imd"});
    EXPECT_EQ(Stale.Status, 1);
    EXPECT_EQ(Stale.Out, Dir / "a.imd" + ": up to date\n");
    EXPECT_EQ(Stale.Err, Dir / "b.fmb" + ": differs from its container\n" + Dir / "c.fmb" + ": no table\n" +
                             Dir / "d.fmb" + ": Stream read error.\n" + Dir / "e.fmb" + ": table is damaged\n" +
                             Dir / "none.imd" + ": File Not Exists!\n");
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

TEST(ZandorvikCli, ParallelJobsPrintWhatOneJobPrints)
{
    TTempDir Dir;
    std::vector<std::string> Paths;
    for (int I = 0; I < 6; ++I) {
        const std::string Name = Dir / ("c" + std::to_string(I) + ".fmb");
        WriteFile(Name, Container("FMB ", Repeat(Entry(28, Filler(20000, static_cast<unsigned char>(I)), 1), 50), 50));
        Paths.push_back(Name);
    }
    // Two containers of one table, the later one's table winning; failures between.
    WriteFile(Dir / "x.imd", Container("IMD ", Entry(56, Text("imd"), 1), 1));
    WriteFile(Dir / "x.fmb", Container("FMB ", Entry(28, Text("fmb"), 1), 1));
    WriteFile(Dir / "bad.imd", Container("IMD ", {}, 5));
    Paths.insert(Paths.begin() + 2, {Dir / "x.imd", Dir / "bad.imd", Dir / "missing.fmb", Dir / "x.fmb"});

    const TCliRun One = RunCli(Dir, Paths);
    const TBytes Table = ReadFile(Dir / "x.tbl");
    for (const char* Jobs : {"-j2", "-j8"}) {
        std::vector<std::string> Arguments = Paths;
        Arguments.insert(Arguments.begin(), Jobs);
        const TCliRun Many = RunCli(Dir, Arguments);
        EXPECT_EQ(Many.Status, One.Status) << Jobs;
        EXPECT_EQ(Many.Out, One.Out) << Jobs;
        EXPECT_EQ(Many.Err, One.Err) << Jobs;
        EXPECT_EQ(ReadFile(Dir / "x.tbl"), Table) << Jobs;
    }
    EXPECT_EQ(One.Status, 1);
    EXPECT_EQ(Inflate(SplitTableFile(Table).Stream), Packed(1, {Entry(28, Text("fmb"), 1)}));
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
    for (const char* Told : {"--recursive", "--jobs", "--quiet", "--check", "--version", "\\x1b", "Exit status"})
        EXPECT_NE(Run.Out.find(Told), std::string::npos) << Told;
}

#ifdef _WIN32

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
    EXPECT_EQ(Run.Err, Dir / "*.xyz" + ": File Not Exists!\n");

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

TEST(ZandorvikCli, NamesHoldingLineBreaksAndBackslashesAreShownEscaped)
{
    TTempDir Dir;
    WriteFile(Dir / "x\nvictim.imd", Text("IMD "));
    WriteFile(Dir / "a\\n.fmb", Container("FMB ", {}, 0));
    const TCliRun Run = RunCli(Dir, {Dir.Path()});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Out, Dir.Path() + "/a\\\\n.fmb: Succeed!\n");
    EXPECT_EQ(Run.Err, Dir.Path() + "/x\\nvictim.imd: Stream read error.\n");
}

TEST(ZandorvikCli, OutputThatCannotBeWrittenFailsTheRun)
{
    TTempDir Dir;
    WriteFile(Dir / "a.fmb", Container("FMB ", Entry(28, Text("a"), 1), 1));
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
        EXPECT_EQ(Inflate(SplitTableFile(ReadFile(Dir / "a.tbl")).Stream), Packed(1, {Entry(28, Text("a"), 1)}))
            << Case.Name;
    }
}

#endif
