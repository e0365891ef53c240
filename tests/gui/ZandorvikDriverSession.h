// Drives a running Zandorvik.exe from another process the way a user does:
// its window and controls, its message boxes and its file-open dialog.
// Every wait is bounded, so a program that hangs fails the check instead of
// stopping the run; a wait that runs out throws EDriverError.
#pragma once

#include "ControlIds.h"
#include "TestSupport.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZandorvikGui {

using ZandorvikTest::Utf16ToUtf8;

class EDriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How many times as long as here the waits below may take where the program
// runs on an emulated processor: ZANDORVIK_WAIT_SCALE, 1 when not set.
inline DWORD WaitScale()
{
    const char* Given = std::getenv("ZANDORVIK_WAIT_SCALE");
    const long Scale = Given ? std::strtol(Given, nullptr, 10) : 1;
    return Scale >= 1 && Scale <= 100 ? static_cast<DWORD>(Scale) : 1;
}

// How long the program may take to show its window, and to answer anything
// else, before it counts as hung.
inline const DWORD StartTimeoutMs = 15000 * WaitScale();
inline const DWORD WaitTimeoutMs = 5000 * WaitScale();

// Polls Condition until it holds; false when TimeoutMs ran out first.
template <typename TCondition>
bool WaitUntil(TCondition Condition, DWORD TimeoutMs = WaitTimeoutMs)
{
    const ULONGLONG Deadline = GetTickCount64() + TimeoutMs;
    for (;;) {
        if (Condition())
            return true;
        if (GetTickCount64() >= Deadline)
            return false;
        Sleep(20);
    }
}

// The icon a message box shows, told apart by what it shows on the screen
// where the icon handle of another process means nothing (Wine).
enum class TBoxIcon { None, Stop, Information, Other };
const char* IconName(TBoxIcon Icon);
inline void PrintTo(TBoxIcon Icon, std::ostream* Out)
{
    *Out << IconName(Icon);
}

// What an open message box shows, or a dialog that shows its text in a
// read-only box, lines ended by "\n" as the program gave them.
struct TMessageBoxView {
    std::wstring Caption;
    std::wstring Text;
    // The read-only box of such a dialog.
    HWND TextBox = nullptr;
    TBoxIcon Icon = TBoxIcon::None;
    std::vector<std::wstring> Buttons; // texts of its visible buttons
    HWND Owner = nullptr;
};

std::wstring WindowText(HWND Window);
std::wstring WindowClass(HWND Window);
// "Edit 101" and the like, for failure messages.
std::string Describe(HWND Window);
// The screen's dots per inch as this process sees them.
int ScreenDpi();

// The text on the clipboard, or empty when it holds none; and text put on it.
std::wstring ClipboardText();
void SetClipboardText(const std::wstring& Text);

// Colours of what the screen shows of a window's client area, row by row.
std::vector<std::uint32_t> ShownPixels(HWND Window);

// How large Text comes out in the font of that face, character height in
// pixels and GDI character set, made as the program makes its fonts.
struct TTextMeasure {
    SIZE Extent{};
    int LineHeight = 0;
    // What the face that GDI chose gives for the height asked: a bitmap
    // face that has no such size gives another.
    int CharacterHeight = 0;
    // Whether that face is drawn from outlines, at any size.
    bool Scalable = false;
    // The size of what the text's glyphs cover when drawn.
    SIZE Ink{};
};
TTextMeasure MeasureText(const std::wstring& Face, int PixelHeight, BYTE Charset, const std::wstring& Text);
// The size of what stands out from the background in what the screen shows
// of a control's client area, Inset pixels in from its edges: the ink of its
// text, where it has nothing else to draw there.
SIZE ShownInk(HWND Control, int Inset);

class TProgram {
public:
    // Starts the program with WorkingFolder as its current folder and
    // Arguments on its command line, and waits until its main window is shown.
    TProgram(const std::wstring& ExePath, const std::wstring& WorkingFolder,
             const std::vector<std::wstring>& Arguments = {});
    // Ends the program if it still runs.
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    HWND Main() const { return FMainWindow; }
    HWND Control(int Id) const;

    // The control that has the keyboard focus in the program, or null.
    HWND Focus() const;
    bool WaitForFocus(HWND Control) const;
    // True while the window is in the system's move or size loop.
    bool IsMovingOrSizing() const;

    // Sets a control's text at once (WM_SETTEXT), as a paste would.
    void SetText(HWND Control, const std::wstring& Text) const;
    // Waits until the control shows Text; throws with what it shows instead.
    void WaitForText(HWND Control, const std::wstring& Text) const;
    // A mouse click into a control, which takes the focus.
    void ClickInto(HWND Control) const;
    // Keystrokes through the system's input queue to the focused control of
    // the program, which must be in front.
    void Type(const std::wstring& Text) const;
    void PressKey(WORD VirtualKey) const;
    // The key with Ctrl held down.
    void PressWithControl(WORD VirtualKey) const;
    // Clicks a button without waiting for its handler, which may show a
    // modal box.
    void Click(HWND Button) const;
    // A click of the mouse in the middle of a control, through the system's
    // input queue, as a user's hand gives it.
    void MouseClick(HWND Control) const;
    // True when the window answers a message within TimeoutMs.
    bool Answers(DWORD TimeoutMs) const;
    // The button's command as its parent receives it, without moving the focus.
    void Command(int Id) const;

    // The single visible dialog-class window of the program's user-interface
    // thread: a message box or the file-open dialog.
    HWND WaitForBox(DWORD TimeoutMs = WaitTimeoutMs) const;
    // The visible dialog-class windows of the program's user-interface thread.
    std::vector<HWND> Boxes() const;
    TMessageBoxView ReadBox(HWND Box) const;
    // Clicks the box's OK button and waits until it is gone.
    void DismissBox(HWND Box) const;

    // The file-name box of the file-open dialog.
    HWND FileNameBox(HWND Dialog) const;
    // Goes to Folder in the dialog, which must not be the folder it shows,
    // then accepts Name there; waits until the dialog is gone.
    void ChooseInDialog(HWND Dialog, const std::wstring& Folder, const std::wstring& Name) const;
    // Accepts Name in the folder the dialog shows; waits until it is gone.
    void AcceptInDialog(HWND Dialog, const std::wstring& Name) const;
    // The name of the folder the dialog shows.
    std::wstring DialogFolder(HWND Dialog) const;
    // The entries of the dialog's list of file types, as it shows each.
    std::vector<std::wstring> DialogFilters(HWND Dialog) const;
    void CancelDialog(HWND Dialog) const;

    // Saves what the screen shows of a window of the program (the main
    // window, a box), its frame included, as a 24-bit BMP file.
    void SaveScreenshot(HWND Window, const std::wstring& Path) const;

    // True once the program has ended, within TimeoutMs.
    bool WaitForExit(DWORD TimeoutMs);

    // Closes the window as a user does and waits for the program to end.
    // False when it did not end in time and had to be killed.
    bool Close();

private:
    static PROCESS_INFORMATION Start(const std::wstring& ExePath, const std::wstring& WorkingFolder,
                                     const std::vector<std::wstring>& Arguments);
    void BringToFront() const;
    void SendKeys(const std::vector<INPUT>& Keys) const;
    void WaitGone(HWND Window, const char* What) const;

    // Should the driver itself die, closing the job ends the program too.
    Zandorvik::TOwnedHandle FJob;
    // Its handles are owned by the two below from the start.
    PROCESS_INFORMATION FStarted;
    Zandorvik::TOwnedHandle FProcess;
    Zandorvik::TOwnedHandle FThread;
    HWND FMainWindow = nullptr;
    DWORD FUiThread = 0;
    bool FEnded = false;
};

} // namespace ZandorvikGui
