// Window tests of a rebuild long enough to watch: the window answers, moves
// and shows the run's progress meanwhile, takes no other command, and a
// close during the run cancels it, and the rest of a batch with it. The
// timer that looks at a run ticks only while one is under way.
#include "ZandorvikDriverFixture.h"
#include "ZandorvikDriverTimerSpy.h"
#include "ZandorvikDriverWine.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <commctrl.h>

using namespace ZandorvikGui;

namespace {

// Entries of data that hardly compresses, so that the run takes seconds.
const std::size_t LargeEntries = 2560;
const std::size_t LargeEntryBytes = 64 * 1024;
// Longest a whole run may take before it counts as hung.
const DWORD RunTimeoutMs = 120000 * WaitScale();
// Longest the window may take to answer while it runs.
const DWORD AnswerTimeoutMs = 200;

// The close button of the window of a run under way: the program ends soon
// after, and with no box.
void CloseAndExpectNoBox(TProgram& Program)
{
    PostMessageW(Program.Main(), WM_SYSCOMMAND, SC_CLOSE, 0);
    bool BoxSeen = false;
    const bool Ended = WaitUntil([&] {
        BoxSeen = BoxSeen || !Program.Boxes().empty();
        return Program.WaitForExit(0);
    });
    EXPECT_TRUE(Ended) << "the program still runs 5 s after its window was closed";
    EXPECT_FALSE(BoxSeen) << "a box came up after the close";
}

TBuiltContainer LargeContainer()
{
    std::uint64_t State = 0x9E3779B97F4A7C15ull;
    std::vector<ZandorvikTest::TEntryLayout> Entries(LargeEntries);
    for (ZandorvikTest::TEntryLayout& Entry : Entries) {
        Entry.Data.resize(LargeEntryBytes);
        for (unsigned char& Byte : Entry.Data) {
            State ^= State << 13;
            State ^= State >> 7;
            State ^= State << 17;
            Byte = static_cast<unsigned char>(State >> 24);
        }
    }
    return ZandorvikTest::MakeContainer("IMD ", I, Entries);
}

class ZandorvikLargeRun : public ZandorvikWindow {
protected:
    // Writes the container, puts its path into the path box and gives the
    // packed table it must give.
    TBytes PrepareRun()
    {
        TBuiltContainer Container = LargeContainer();
        WriteFile(ContainerPath(), Container.Bytes);
        Program->SetText(Edit1(), ContainerPath());
        return std::move(Container.Packed);
    }

    std::wstring ContainerPath() const { return Folder / L"large.imd"; }
    std::wstring TablePath() const { return Folder / L"large.tbl"; }

    // Waits until the run has disabled the controls.
    void WaitForRunStart() const
    {
        ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(Button2()); })) << "the run did not start";
        EXPECT_FALSE(IsWindowEnabled(Edit1())) << "the path box is enabled during the run";
        EXPECT_FALSE(IsWindowEnabled(Button1())) << "Browse is enabled during the run";
    }

    int BarPosition() const
    {
        DWORD_PTR Position = 0;
        SendMessageTimeoutW(ProgressBar1(), PBM_GETPOS, 0, 0, SMTO_NORMAL, AnswerTimeoutMs, &Position);
        return static_cast<int>(Position);
    }
};

TEST_F(ZandorvikLargeRun, AnswersMovesAndShowsProgressWhileItRuns)
{
    const TBytes Packed = PrepareRun();
    ASSERT_FALSE(IsWindowVisible(ProgressBar1())) << "the progress bar shows before a run";
    RECT Before{};
    GetWindowRect(Main(), &Before);

    const ULONGLONG Clicked = GetTickCount64();
    Program->Click(Button2());
    WaitForRunStart();

    int Unanswered = 0;
    ULONGLONG BarShownAt = 0;
    int FirstPosition = -1;
    int LastPosition = -1;
    std::vector<std::uint32_t> FirstBar;
    bool BarRepainted = false;
    bool Moved = false;
    while (Program->Boxes().empty() && GetTickCount64() - Clicked < RunTimeoutMs) {
        if (!Program->Answers(AnswerTimeoutMs))
            ++Unanswered;
        if (IsWindowVisible(ProgressBar1())) {
            if (!BarShownAt)
                BarShownAt = GetTickCount64();
            LastPosition = BarPosition();
            if (FirstPosition < 0)
                FirstPosition = LastPosition;
            // What the screen shows of the bar changes as it fills: the
            // window paints while it works.
            const std::vector<std::uint32_t> Shown = ShownPixels(ProgressBar1());
            if (FirstBar.empty())
                FirstBar = Shown;
            else if (!Shown.empty() && Shown != FirstBar)
                BarRepainted = true;
            if (!Moved) {
                SetWindowPos(Main(), nullptr, Before.left + 40, Before.top + 30, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
                Moved = WaitUntil(
                    [&] {
                        RECT Now{};
                        GetWindowRect(Main(), &Now);
                        return Now.left == Before.left + 40 && Now.top == Before.top + 30;
                    },
                    AnswerTimeoutMs * 5);
                EXPECT_TRUE(Moved) << "the window did not move during the run";
                Moved = true;
            }
        }
        Sleep(50);
    }
    const HWND Box = Program->WaitForBox(RunTimeoutMs);
    EXPECT_EQ(Unanswered, 0) << "times the window did not answer within " << AnswerTimeoutMs << " ms";
    ASSERT_NE(BarShownAt, 0u) << "no progress bar during a run of " << (GetTickCount64() - Clicked) << " ms";
    EXPECT_GE(BarShownAt - Clicked, 400u) << "the progress bar came before half a second";
    EXPECT_LT(FirstPosition, LastPosition) << "the progress bar did not move on";
    EXPECT_TRUE(BarRepainted) << "the progress bar was not repainted as it filled";

    const TMessageBoxView View = Program->ReadBox(Box);
    EXPECT_EQ(View.Text, L"Succeed!");
    EXPECT_EQ(View.Owner, HWND(nullptr));
    EXPECT_FALSE(IsWindowVisible(ProgressBar1())) << "the progress bar stays after the run";
    EXPECT_TRUE(IsWindowEnabled(Edit1()));
    EXPECT_TRUE(IsWindowEnabled(Button1()));
    EXPECT_TRUE(IsWindowEnabled(Button2()));
    Program->DismissBox(Box);
    ExpectTable(TablePath(), Packed);
}

TEST_F(ZandorvikLargeRun, SecondClickAndKeysDuringRunAreNotReplayed)
{
    PrepareRun();
    Program->MouseClick(Button2());
    WaitForRunStart();
    // The user grows impatient: clicks again, types, presses Enter and Space.
    Program->MouseClick(Button2());
    Program->Type(L"xyz");
    Program->PressKey(VK_RETURN);
    Program->PressKey(VK_SPACE);

    const HWND Box = Program->WaitForBox(RunTimeoutMs);
    EXPECT_EQ(Program->ReadBox(Box).Text, L"Succeed!");
    Program->DismissBox(Box);
    EXPECT_FALSE(WaitUntil([&] { return !Program->Boxes().empty(); }, 2000)) << "a second run followed";
    EXPECT_EQ(WindowText(Edit1()), ContainerPath()) << "keys typed during the run reached the path box";
    EXPECT_TRUE(Program->WaitForFocus(Button2())) << "the focus went to " << Describe(Program->Focus());
}

TEST_F(ZandorvikLargeRun, DropDuringRunIsIgnored)
{
    if (DriverSetup.DropTool.empty())
        GTEST_SKIP() << "no XDND drop client given (ZANDORVIK_XDND_DROP)";
    PrepareRun();
    const std::wstring Dropped = Folder / L"dropped.imd";
    WriteFile(Dropped, ImdContainer().Bytes);
    Program->Click(Button2());
    WaitForRunStart();
    RECT Box{};
    GetWindowRect(Edit1(), &Box);
    StartUnixProgram(DriverSetup.DropTool, {std::to_string((Box.left + Box.right) / 2),
                                            std::to_string((Box.top + Box.bottom) / 2), FileUri(UnixPath(Dropped))});

    const HWND Done = Program->WaitForBox(RunTimeoutMs);
    EXPECT_EQ(Program->ReadBox(Done).Text, L"Succeed!");
    Program->DismissBox(Done);
    // Long enough for the drop client to have given up.
    Sleep(1000);
    EXPECT_EQ(WindowText(Edit1()), ContainerPath()) << "a drop during the run changed the path";
}

TEST_F(ZandorvikLargeRun, CloseDuringRunCancelsItWithoutBox)
{
    PrepareRun();
    const TBytes Previous = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};
    WriteFile(TablePath(), Previous);
    Program->Click(Button2());
    WaitForRunStart();
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(ProgressBar1()) != FALSE; })) << "no progress bar";

    CloseAndExpectNoBox(*Program);
    EXPECT_EQ(ReadFile(TablePath()), Previous) << "the previous .tbl changed";
    EXPECT_EQ(Folder.Names(), (std::vector<std::wstring>{L"large.imd", L"large.tbl"})) << "a file was left";
}

// A batch has one bar: while its second of three containers runs, the bar
// shows the first third done. The close cancels that run and the one after
// it; the table of the one before stays.
TEST_F(ZandorvikLargeRun, CloseDuringBatchKeepsWhatFinished)
{
    const TBuiltContainer Large = LargeContainer();
    WriteFile(ContainerPath(), Large.Bytes);
    const TBytes Previous = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};
    WriteFile(TablePath(), Previous);
    const std::wstring Before = Folder / L"before.fmb";
    const std::wstring After = Folder / L"after.fmb";
    WriteFile(Before, EmptyFmbContainer().Bytes);
    WriteFile(After, EmptyFmbContainer().Bytes);
    Program->SetText(Edit1(), PathBoxText({Before, ContainerPath(), After}));
    Program->Click(Button2());
    WaitForRunStart();
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(ProgressBar1()) != FALSE; })) << "no progress bar";
    // The large one runs for seconds, the small one before it has ended. The
    // bar may first show while the small one still runs (at 0, rightly): on
    // a slow machine its next tick comes later.
    EXPECT_TRUE(WaitUntil([&] { return BarPosition() >= 1000 / 3; }))
        << "the bar does not count the container that finished";
    EXPECT_LT(BarPosition(), 2 * 1000 / 3) << "the bar is past the container under way";

    CloseAndExpectNoBox(*Program);
    ExpectTable(Folder / L"before.tbl", EmptyFmbContainer().Packed);
    EXPECT_EQ(ReadFile(TablePath()), Previous) << "the table of the cancelled run changed";
    EXPECT_EQ(Folder.Names(),
              (std::vector<std::wstring>{L"after.fmb", L"before.fmb", L"before.tbl", L"large.imd", L"large.tbl"}))
        << "the run after the cancelled one was made, or a file was left";
}

// Neither before a run, nor under the box that ends it (an outcome's box or
// the failure box), nor after it: a window at rest takes no time.
TEST_F(ZandorvikWindow, TimerTicksOnlyWhileRunIsUnderWay)
{
    const TTimerSpy Spy(DriverSetup.TimerSpy, Main());
    const DWORD RestMs = 600;
    Sleep(RestMs);
    EXPECT_EQ(Spy.Ticks(), 0u) << "the timer ticks before any run";

    WriteFile(Folder / L"map01.imd", ImdContainer().Bytes);
    WriteFile(Folder / L"short.imd", ZandorvikTest::MakeContainer("IMD ", I, {{Sequence(3, 1), 0}}, 2).Bytes);
    for (const wchar_t* Name : {L"map01.imd", L"short.imd"}) {
        SCOPED_TRACE(Utf16ToUtf8(Name));
        Program->SetText(Edit1(), Folder / Name);
        Program->Click(Button2());
        const HWND Box = Program->WaitForBox();
        const std::size_t Ticks = Spy.Ticks();
        EXPECT_GT(Ticks, 0u) << "no tick looked at the run";
        Sleep(RestMs);
        EXPECT_EQ(Spy.Ticks(), Ticks) << "the timer ticks under the box";
        Program->DismissBox(Box);
        Sleep(RestMs);
        EXPECT_EQ(Spy.Ticks(), Ticks) << "the timer ticks after the run";
    }
}

} // namespace
