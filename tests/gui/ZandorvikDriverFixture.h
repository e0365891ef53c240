// What every window test shares: the program it starts, fixture files, and
// the fixture that starts Zandorvik.exe afresh in a scratch folder of its own
// for each test and closes it again.
#pragma once

#include "ZandorvikDriverSession.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ZandorvikGui {

using ZandorvikTest::F;
using ZandorvikTest::I;
using ZandorvikTest::Sequence;
using ZandorvikTest::TBuiltContainer;
using ZandorvikTest::TBytes;
using ZandorvikTest::Utf16ToUtf8;
using ZandorvikTest::Utf8ToUtf16;

// The shared temporary folder in the UTF-16 paths the window's API takes.
class TScratchFolder {
public:
    std::wstring Path() const { return Utf8ToUtf16(FFolder.Path()); }
    std::wstring operator/(const std::wstring& Name) const { return Utf8ToUtf16(FFolder / Utf16ToUtf8(Name)); }
    std::vector<std::wstring> Names() const;

private:
    ZandorvikTest::TTempDir FFolder;
};

// The shared fixture-file helpers for UTF-16 paths.
inline TBytes ReadFile(const std::wstring& Path)
{
    return ZandorvikTest::ReadFile(Utf16ToUtf8(Path));
}
inline void WriteFile(const std::wstring& Path, const TBytes& Bytes)
{
    ZandorvikTest::WriteFile(Utf16ToUtf8(Path), Bytes);
}
inline void MakeDirectory(const std::wstring& Path)
{
    ZandorvikTest::MakeDirectory(Utf16ToUtf8(Path));
}
inline bool HeldByNobody(const std::wstring& Path)
{
    return ZandorvikTest::HeldByNobody(Utf16ToUtf8(Path));
}
inline bool PathExists(const std::wstring& Path)
{
    return ZandorvikTest::PathExists(Utf16ToUtf8(Path));
}

// The path box's text for paths: one as it stands, several each in double
// quotes with a space between them.
std::wstring PathBoxText(const std::vector<std::wstring>& Paths);
// The .tbl beside a container: its path with ".tbl" for its extension.
std::wstring TableOf(const std::wstring& ContainerPath);

// What main found: the program under test and the tools around it. A tool
// that is not given leaves its tests skipped.
struct TDriverSetup {
    std::wstring ProgramPath;
    // The X client that makes XDND drops (a Unix program, run through Wine).
    std::wstring DropTool;
    // Where the window's screenshots go.
    std::wstring ScreenshotFolder;
    // The message hook that counts the ticks of the program's timers.
    std::wstring TimerSpy;
};
extern TDriverSetup DriverSetup;

// An IMD container with a gap after its first entry and an entry without data.
TBuiltContainer ImdContainer();
// The smallest container there is: an FMB magic and a count of 0.
TBuiltContainer EmptyFmbContainer();
// An IMD container whose count promises two entries where it holds one;
// where the walk met it; the line of its failure with that place, as a
// summary shows it; and the text of its box, the place after a blank line.
TBytes ShortImdContainer();
std::wstring ShortImdPlace();
std::wstring ShortImdFailure();
std::wstring ShortImdBoxText();

// A game folder, "game" in Root: a container directly in it; in maps2 one
// more and one cut short; in maps2\deep and in maps10 one cut short each.
// And the summary of its run in the window: each folder with a failure once
// under its "In FOLDER:" line, in Explorer's order, a folder before its
// subfolders.
std::wstring MakeGameFolder(const TScratchFolder& Root);
std::wstring GameFolderSummary(const std::wstring& Game);

// The .tbl beside a container: header, zlib stream of the fastest level, and
// the packed table it inflates to.
void ExpectTable(const std::wstring& Path, const TBytes& Packed);

class ZandorvikWindow : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program with Arguments on its command line.
    void Start(const std::vector<std::wstring>& Arguments = {});

    HWND Main() const { return Program->Main(); }
    HWND Edit1() const { return Program->Control(Edit1Id); }
    HWND Button1() const { return Program->Control(Button1Id); }
    HWND Button2() const { return Program->Control(Button2Id); }
    HWND Label1() const { return Program->Control(Label1Id); }
    HWND ProgressBar1() const { return Program->Control(ProgressBar1Id); }

    // Sends a message as the system sends it for a user's command, from a
    // helper thread: if it starts a move or size loop, that loop holds the
    // sender until it ends. While such a loop runs this drives it as a user
    // sizing the window with the keyboard would.
    void SendAsUserCommand(UINT Message, WPARAM WParam, LPARAM LParam);

    TScratchFolder Folder;
    std::unique_ptr<TProgram> Program;
};

} // namespace ZandorvikGui
