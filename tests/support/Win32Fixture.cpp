/*
 * Gives the Windows tests a temporary folder that is the current directory for each case,
 * restoring the previous one afterwards. It opens files as another program would hold them and
 * builds the expected open and create failure messages from the system's own text. It also
 * assembles a two-entry container and its packed table from the shared Entry, Container and Packed
 * builders.
 */
#include "Win32Fixture.h"

#include "Containers.h"

namespace ZandorvikTest {

void TWin32Fixture::SetUp()
{
    wchar_t Current[MAX_PATH];
    const DWORD Length = GetCurrentDirectoryW(MAX_PATH, Current);
    // Zero means the call failed, and MAX_PATH or more means the buffer was too small and Current
    // holds nothing usable; either stops the case.
    ASSERT_TRUE(Length > 0 && Length < MAX_PATH);
    FSavedDirectory.assign(Current, Length);
    ASSERT_TRUE(SetCurrentDirectoryW(Utf8ToUtf16(FDir.Path()).c_str()));
}

void TWin32Fixture::TearDown()
{
    SetCurrentDirectoryW(FSavedDirectory.c_str());
}

std::string TWin32Fixture::InDir(const std::string& Relative) const
{
    return FDir.Path() + "\\" + Relative;
}

TOtherOpener::TOtherOpener(const std::string& Path, DWORD Access, DWORD Share)
    : Zandorvik::TOwnedHandle(
          CreateFileW(Utf8ToUtf16(Path).c_str(), Access, Share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
{
    // A failed open leaves the handle invalid and records a non-fatal failure with the path and
    // error code, so a case that needs the hold must check Valid itself.
    EXPECT_TRUE(Valid()) << "cannot hold " << Path << ": error " << GetLastError();
}

namespace {

// The system's text as the messages show it; a message without one, with
// only the number SystemText falls back on, would prove nothing.
std::string ShownSystemText(DWORD Error)
{
    const std::string Text = Utf16ToUtf8(SystemErrorText(Error));
    EXPECT_TRUE(!Text.empty() && Text != "System error " + std::to_string(Error)) << "no text for error " << Error;
    return Text;
}

TBytes SecondEntry(int HeaderLength)
{
    // Numbered 2, after FirstEntry's 1, so the two entries are told apart by both number and text.
    return Entry(HeaderLength, Text("second"), 2);
}

} // namespace

std::string OpenMessage(const std::string& AbsolutePath, DWORD Error)
{
    return "Cannot open file \"" + AbsolutePath + "\". " + ShownSystemText(Error);
}

std::string CreateMessage(const std::string& AbsolutePath, DWORD Error)
{
    return "Cannot create file \"" + AbsolutePath + "\". " + ShownSystemText(Error);
}

TBytes TwoEntryContainer(const std::string& Magic, int HeaderLength)
{
    // The count of 2 matches the two entries Concat lays back to back, in the same order
    // TwoEntryPacked is given them.
    return Container(Magic, Concat({FirstEntry(HeaderLength), SecondEntry(HeaderLength)}), 2);
}

TBytes TwoEntryPacked(int HeaderLength)
{
    return Packed(2, {FirstEntry(HeaderLength), SecondEntry(HeaderLength)});
}

TBytes FirstEntry(int HeaderLength)
{
    return Entry(HeaderLength, Text("first entry's data"), 1);
}

} // namespace ZandorvikTest
