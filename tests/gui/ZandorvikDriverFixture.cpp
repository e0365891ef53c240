/*
 * Shared pieces of the window tests: the UTF-16 names of the scratch folder, the fixture
 * containers with the texts the program must show for them, the check of a written .tbl, and the
 * fixture's start, close and command sending. Each test's ZandorvikWindow starts a TProgram in its
 * scratch folder in SetUp and closes it in TearDown, taking the program's path from DriverSetup.
 * The short container's line and box texts are both built from ShortImdPlace, so a summary, a
 * failure line and a box text stay in step.
 */
#include "ZandorvikDriverFixture.h"

#include <atomic>
#include <thread>

namespace ZandorvikGui {

// Filled by main before the tests run; Start reads ProgramPath from it each time it starts the
// program.
TDriverSetup DriverSetup;

std::vector<std::wstring> TScratchFolder::Names() const
{
    std::vector<std::wstring> Result;
    // Each UTF-8 name from the shared folder is turned into UTF-16, in the order the shared folder
    // gives.
    for (const std::string& Name : FFolder.Names())
        Result.push_back(Utf8ToUtf16(Name));
    return Result;
}

std::wstring PathBoxText(const std::vector<std::wstring>& Paths)
{
    // One path goes in bare; several are each quoted with a space between, so {a, b} gives "a"
    // "b". An empty list gives an empty text.
    if (Paths.size() == 1)
        return Paths.front();
    std::wstring Text;
    for (const std::wstring& Path : Paths)
        Text += (Text.empty() ? L"\"" : L" \"") + Path + L"\"";
    return Text;
}

std::wstring TableOf(const std::wstring& ContainerPath)
{
    const std::wstring::size_type Name = ContainerPath.find_last_of(L"\\/");
    const std::wstring::size_type Dot = ContainerPath.find_last_of(L'.');
    // A dot counts only when it lies after the last separator: C:\x.d\m has its dot before the
    // last backslash, so it gives C:\x.d\m.tbl, while m.imd, with no separator, gives m.tbl.
    const bool HasExtension = Dot != std::wstring::npos && (Name == std::wstring::npos || Dot > Name);
    return (HasExtension ? ContainerPath.substr(0, Dot) : ContainerPath) + L".tbl";
}

TBuiltContainer ImdContainer()
{
    return ZandorvikTest::MakeContainer("IMD ", I, {{Sequence(5, 1), 3}, {{}, 0}, {Sequence(100, 0x40), 0}});
}

TBuiltContainer EmptyFmbContainer()
{
    return ZandorvikTest::MakeContainer("FMB ", F, {});
}

TBytes ShortImdContainer()
{
    // The count of 2 against one entry makes the walk expect a second entry that the file has no
    // room for.
    return ZandorvikTest::MakeContainer("IMD ", I, {{Sequence(3, 1), 0}}, 2).Bytes;
}

std::wstring ShortImdPlace()
{
    return L"The container looks cut short, its last 4 bytes not being a count: 2 entries of a 56-byte header each "
           L"would not fit in its 67 bytes. Its last whole entry is entry 1, at offset 4 (0x4); the file ends at "
           L"offset "
           L"67 (0x43), inside the header of entry 2, which starts at offset 63 (0x3f).";
}

std::wstring ShortImdFailure()
{
    return L"Stream read error. " + ShortImdPlace();
}

// The box puts the place after a blank line, where the failure line above puts it after one space.
std::wstring ShortImdBoxText()
{
    return L"Stream read error.\n\n" + ShortImdPlace();
}

std::wstring MakeGameFolder(const TScratchFolder& Root)
{
    const std::wstring Game = Root / L"game";
    for (const wchar_t* Name : {L"", L"\\maps10", L"\\maps2", L"\\maps2\\deep"})
        MakeDirectory(Game + Name);
    // Three of the five containers are cut short, which is why GameFolderSummary ends with 2 of 5
    // succeeded.
    WriteFile(Game + L"\\start.imd", ImdContainer().Bytes);
    WriteFile(Game + L"\\maps2\\m10.imd", ShortImdContainer());
    WriteFile(Game + L"\\maps2\\m9.imd", ImdContainer().Bytes);
    WriteFile(Game + L"\\maps2\\deep\\d.imd", ShortImdContainer());
    WriteFile(Game + L"\\maps10\\x.imd", ShortImdContainer());
    return Game;
}

std::wstring GameFolderSummary(const std::wstring& Game)
{
    // Only folders with a failure get an In line; the game folder itself, whose one container
    // succeeds, has none.
    return L"In " + Game + L"\\maps2:\nm10.imd: " + ShortImdFailure() + L"\n\nIn " + Game + L"\\maps2\\deep:\nd.imd: " +
           ShortImdFailure() + L"\n\nIn " + Game + L"\\maps10:\nx.imd: " + ShortImdFailure() + L"\n\n2 of 5 succeeded.";
}

void ExpectTable(const std::wstring& Path, const TBytes& Packed)
{
    // The trace names the path in every failure below.
    SCOPED_TRACE(Utf16ToUtf8(Path));
    EXPECT_TRUE(HeldByNobody(Path)) << "the .tbl is still open";
    const TBytes File = ReadFile(Path);
    const ZandorvikTest::TTableFile Table = ZandorvikTest::SplitTableFile(File);
    // The file is an 8-byte header followed by exactly the compressed stream; 0x78 0x01 are the
    // zlib header bytes of the fastest level.
    EXPECT_EQ(File.size(), 8u + Table.CompressedLength);
    EXPECT_EQ(Table.PackedLength, Packed.size());
    // ASSERT stops the test before the stream is indexed when it holds fewer than 2 bytes.
    ASSERT_GE(Table.Stream.size(), 2u);
    EXPECT_EQ(Table.Stream[0], 0x78);
    EXPECT_EQ(Table.Stream[1], 0x01);
    EXPECT_EQ(ZandorvikTest::Inflate(Table.Stream), Packed);
}

void ZandorvikWindow::SetUp()
{
    Start();
}

void ZandorvikWindow::Start(const std::vector<std::wstring>& Arguments)
{
    // Assigning a new TProgram destroys any earlier one, whose destructor closes that process; the
    // program runs with the test's scratch folder as its working folder.
    Program = std::make_unique<TProgram>(DriverSetup.ProgramPath, Folder.Path(), Arguments);
}

void ZandorvikWindow::TearDown()
{
    // Program stays null when Start threw in SetUp, leaving nothing to close.
    if (!Program)
        return;
    const bool EndedOnClose = Program->Close();
    // A slow close is reported only in a test that has no failure yet.
    if (!HasFailure()) {
        EXPECT_TRUE(EndedOnClose) << "Zandorvik.exe did not end within 5 s of WM_CLOSE and was killed";
    }
    // Destroying the TProgram calls Close again, which returns at once because the first call set
    // FEnded.
    Program.reset();
}

void ZandorvikWindow::SendAsUserCommand(UINT Message, WPARAM WParam, LPARAM LParam)
{
    // Atomics, because the sender thread writes both while this thread polls them.
    std::atomic<bool> Done{false};
    std::atomic<bool> Answered{false};
    std::thread Sender([&] {
        DWORD_PTR Result = 0;
        Answered = SendMessageTimeoutW(Main(), Message, WParam, LParam, SMTO_NORMAL, StartTimeoutMs, &Result) != 0;
        Done = true;
    });
    // A true result with Done unset means the window's thread sits in a move or size loop and the
    // sender is blocked in it; the keys end that loop, with Escape as a last resort if the sender
    // is still held.
    if (WaitUntil([&] { return Done || Program->IsMovingOrSizing(); }) && !Done) {
        ADD_FAILURE() << "the command put the window into a sizing loop";
        for (WORD Key : {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN})
            Program->PressKey(Key);
        if (!WaitUntil([&] { return Done.load(); }))
            Program->PressKey(VK_ESCAPE);
    }
    // The lambda captures these locals by reference, so the thread must end before Answered is
    // read and they go.
    Sender.join();
    if (!Answered)
        throw EDriverError("the window did not answer the command within 15 s");
}

} // namespace ZandorvikGui
