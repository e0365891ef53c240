#include "ZandorvikDriverSession.h"

#include <algorithm>
#include <cstdint>

namespace ZandorvikGui {

namespace {

const wchar_t* const DialogClass = L"#32770";

// IDs of the file-name box in the file-open dialog: the combo box of the
// explorer-style dialog, and the plain edit box of older templates.
const int FileNameComboId = 0x47C;
const int FileNameEditId = 0x480;
// The static control that holds a message box's text.
const int BoxTextId = 0xFFFF;

using TPixels = std::vector<std::uint32_t>;

// A 32-bit top-down bitmap selected into a memory DC for the life of the object.
class TPixelCanvas {
public:
    TPixelCanvas(int Width, int Height) : Count(static_cast<std::size_t>(Width) * Height)
    {
        BITMAPINFO Info{};
        Info.bmiHeader.biSize = sizeof Info.bmiHeader;
        Info.bmiHeader.biWidth = Width;
        Info.bmiHeader.biHeight = -Height;
        Info.bmiHeader.biPlanes = 1;
        Info.bmiHeader.biBitCount = 32;
        Info.bmiHeader.biCompression = BI_RGB;
        Dc = CreateCompatibleDC(nullptr);
        Bitmap = CreateDIBSection(Dc, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
        if (!Dc || !Bitmap)
            throw EDriverError("cannot make a bitmap to compare icons");
        Previous = SelectObject(Dc, Bitmap);
    }
    ~TPixelCanvas()
    {
        SelectObject(Dc, Previous);
        DeleteObject(Bitmap);
        DeleteDC(Dc);
    }
    TPixelCanvas(const TPixelCanvas&) = delete;
    TPixelCanvas& operator=(const TPixelCanvas&) = delete;

    HDC Handle() const { return Dc; }
    void Fill(std::uint32_t Colour) { std::fill(Bits, Bits + Count, Colour); }
    // Colours only: what lands in the unused alpha byte differs between drawing paths.
    TPixels Pixels() const
    {
        GdiFlush();
        TPixels Result(Bits, Bits + Count);
        for (std::uint32_t& Pixel : Result)
            Pixel &= 0x00FFFFFF;
        return Result;
    }

private:
    std::size_t Count;
    HDC Dc = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Previous = nullptr;
    std::uint32_t* Bits = nullptr;
};

TPixels ScreenPixels(HWND Control, int Width, int Height)
{
    POINT Origin{0, 0};
    ClientToScreen(Control, &Origin);
    TPixelCanvas Canvas(Width, Height);
    HDC Screen = GetDC(nullptr);
    const BOOL Copied = BitBlt(Canvas.Handle(), 0, 0, Width, Height, Screen, Origin.x, Origin.y, SRCCOPY);
    ReleaseDC(nullptr, Screen);
    return Copied ? Canvas.Pixels() : TPixels();
}

TPixels DrawnIcon(LPCWSTR IconId, std::uint32_t Background, int Width, int Height)
{
    TPixelCanvas Canvas(Width, Height);
    Canvas.Fill(Background);
    DrawIconEx(Canvas.Handle(), 0, 0, LoadIconW(nullptr, IconId), 0, 0, 0, nullptr, DI_NORMAL);
    return Canvas.Pixels();
}

struct TKnownIcon {
    TBoxIcon Icon;
    LPCWSTR Id;
};
const TKnownIcon KnownIcons[] = {{TBoxIcon::Stop, IDI_HAND}, {TBoxIcon::Information, IDI_ASTERISK}};

TBoxIcon IdentifyIcon(HWND IconControl)
{
    // Windows shares the system icons between processes, so the handle tells.
    const auto Shown = reinterpret_cast<HICON>(SendMessageW(IconControl, STM_GETICON, 0, 0));
    for (const TKnownIcon& Known : KnownIcons)
        if (Shown && Shown == LoadIconW(nullptr, Known.Id))
            return Known.Icon;
    // Wine gives each process its own copies, which cannot be read from
    // here: compare what the control shows on the screen with our own
    // drawing of each icon over the control's background, until it is painted.
    RECT Client{};
    GetClientRect(IconControl, &Client);
    if (Client.right <= 0 || Client.bottom <= 0)
        return TBoxIcon::Other;
    TBoxIcon Found = TBoxIcon::Other;
    WaitUntil([&] {
        const TPixels Shot = ScreenPixels(IconControl, Client.right, Client.bottom);
        if (Shot.empty())
            return false;
        for (const TKnownIcon& Known : KnownIcons) {
            if (Shot == DrawnIcon(Known.Id, Shot.front(), Client.right, Client.bottom)) {
                Found = Known.Icon;
                return true;
            }
        }
        return false;
    });
    return Found;
}

BOOL CALLBACK CollectWindow(HWND Window, LPARAM List)
{
    reinterpret_cast<std::vector<HWND>*>(List)->push_back(Window);
    return TRUE;
}

std::vector<HWND> Children(HWND Parent)
{
    std::vector<HWND> Result;
    EnumChildWindows(Parent, CollectWindow, reinterpret_cast<LPARAM>(&Result));
    return Result;
}

LRESULT SendOrThrow(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    DWORD_PTR Result = 0;
    if (!SendMessageTimeoutW(Window, Message, WParam, LParam, SMTO_NORMAL, WaitTimeoutMs, &Result)) {
        if (!IsWindow(Window))
            throw EDriverError("the window is gone: the program closed it or ended");
        throw EDriverError("the program did not answer a message within 5 s");
    }
    return static_cast<LRESULT>(Result);
}

HWND FindMainWindow(DWORD ProcessId)
{
    std::vector<HWND> TopLevel;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&TopLevel));
    for (HWND Window : TopLevel) {
        DWORD Owner = 0;
        GetWindowThreadProcessId(Window, &Owner);
        if (Owner == ProcessId && WindowClass(Window) == L"TForm1")
            return Window;
    }
    return nullptr;
}

INPUT KeyInput(WORD VirtualKey, WORD Scan, DWORD Flags)
{
    INPUT Input{};
    Input.type = INPUT_KEYBOARD;
    Input.ki.wVk = VirtualKey;
    Input.ki.wScan = Scan;
    Input.ki.dwFlags = Flags;
    return Input;
}

} // namespace

const char* IconName(TBoxIcon Icon)
{
    switch (Icon) {
    case TBoxIcon::None: return "no icon";
    case TBoxIcon::Stop: return "stop";
    case TBoxIcon::Information: return "information";
    case TBoxIcon::Other: return "another icon";
    }
    return "?";
}

std::wstring WindowText(HWND Window)
{
    const auto Length = static_cast<std::size_t>(SendOrThrow(Window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring Text(Length + 1, L'\0');
    const auto Copied = static_cast<std::size_t>(
        SendOrThrow(Window, WM_GETTEXT, Text.size(), reinterpret_cast<LPARAM>(Text.data())));
    Text.resize(std::min(Copied, Length));
    return Text;
}

std::wstring WindowClass(HWND Window)
{
    wchar_t Name[256];
    const int Length = GetClassNameW(Window, Name, 256);
    return std::wstring(Name, Length > 0 ? Length : 0);
}

std::string Narrow(const std::wstring& Text)
{
    if (Text.empty())
        return std::string();
    const int Length = WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string Result(Length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Length, nullptr,
                        nullptr);
    return Result;
}

std::string Describe(HWND Window)
{
    if (!Window)
        return "no window";
    return Narrow(WindowClass(Window)) + " " + std::to_string(GetDlgCtrlID(Window));
}

TProgram::TProgram(const std::wstring& ExePath, const std::wstring& WorkingFolder)
{
    // Should the driver itself die, closing the job ends the program too.
    Job = CreateJobObjectW(nullptr, nullptr);
    if (Job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
        Limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(Job, JobObjectExtendedLimitInformation, &Limits, sizeof Limits);
    }
    std::wstring CommandLine = L"\"" + ExePath + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcessW(ExePath.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        WorkingFolder.c_str(), &Startup, &Process)) {
        const DWORD Error = GetLastError();
        if (Job)
            CloseHandle(Job);
        throw EDriverError("cannot start " + Narrow(ExePath) + ": error " + std::to_string(Error));
    }
    if (Job)
        AssignProcessToJobObject(Job, Process.hProcess);
    ResumeThread(Process.hThread);

    const bool Shown = WaitUntil(
        [this] {
            MainWindow = FindMainWindow(Process.dwProcessId);
            return MainWindow && IsWindowVisible(MainWindow);
        },
        StartTimeoutMs);
    if (!Shown) {
        Close();
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
        if (Job)
            CloseHandle(Job);
        throw EDriverError("Zandorvik.exe showed no TForm1 window within 15 s");
    }
    UiThread = GetWindowThreadProcessId(MainWindow, nullptr);
    WaitForInputIdle(Process.hProcess, WaitTimeoutMs);
}

TProgram::~TProgram()
{
    Close();
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    if (Job)
        CloseHandle(Job);
}

HWND TProgram::Control(int Id) const
{
    HWND Found = GetDlgItem(MainWindow, Id);
    if (!Found)
        throw EDriverError("the main window has no control with ID " + std::to_string(Id));
    return Found;
}

HWND TProgram::Focus() const
{
    GUITHREADINFO Info{};
    Info.cbSize = sizeof Info;
    return GetGUIThreadInfo(UiThread, &Info) ? Info.hwndFocus : nullptr;
}

bool TProgram::WaitForFocus(HWND Control) const
{
    return WaitUntil([&] { return Focus() == Control; });
}

bool TProgram::IsMovingOrSizing() const
{
    GUITHREADINFO Info{};
    Info.cbSize = sizeof Info;
    return GetGUIThreadInfo(UiThread, &Info) && (Info.flags & GUI_INMOVESIZE);
}

void TProgram::SetText(HWND Control, const std::wstring& Text) const
{
    SendOrThrow(Control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text.c_str()));
}

void TProgram::WaitForText(HWND Control, const std::wstring& Text) const
{
    std::wstring Shown;
    if (!WaitUntil([&] { return (Shown = WindowText(Control)) == Text; }))
        throw EDriverError(Describe(Control) + " shows \"" + Narrow(Shown) + "\" instead of \"" + Narrow(Text) + "\"");
}

void TProgram::ClickInto(HWND Control) const
{
    RECT Client{};
    GetClientRect(Control, &Client);
    const LPARAM Point = MAKELPARAM(2, Client.bottom / 2);
    PostMessageW(Control, WM_LBUTTONDOWN, MK_LBUTTON, Point);
    PostMessageW(Control, WM_LBUTTONUP, 0, Point);
    if (!WaitForFocus(Control))
        throw EDriverError("a click into " + Describe(Control) + " left the focus on " + Describe(Focus()));
}

void TProgram::BringToFront() const
{
    const auto InFront = [this] { return GetWindowThreadProcessId(GetForegroundWindow(), nullptr) == UiThread; };
    if (InFront())
        return;
    SetForegroundWindow(MainWindow);
    if (!WaitUntil(InFront))
        throw EDriverError("the program's window cannot be brought to the front for typing");
}

void TProgram::SendKeys(const std::vector<INPUT>& Keys) const
{
    BringToFront();
    std::vector<INPUT> Copy = Keys;
    if (SendInput(static_cast<UINT>(Copy.size()), Copy.data(), sizeof(INPUT)) != Copy.size())
        throw EDriverError("SendInput refused the keystrokes");
}

void TProgram::Type(const std::wstring& Text) const
{
    std::vector<INPUT> Keys;
    for (wchar_t Character : Text) {
        Keys.push_back(KeyInput(0, Character, KEYEVENTF_UNICODE));
        Keys.push_back(KeyInput(0, Character, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    SendKeys(Keys);
}

void TProgram::PressKey(WORD VirtualKey) const
{
    const auto Scan = static_cast<WORD>(MapVirtualKeyW(VirtualKey, MAPVK_VK_TO_VSC));
    SendKeys({KeyInput(VirtualKey, Scan, 0), KeyInput(VirtualKey, Scan, KEYEVENTF_KEYUP)});
}

void TProgram::Click(HWND Button) const
{
    PostMessageW(Button, BM_CLICK, 0, 0);
}

void TProgram::Command(int Id) const
{
    PostMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(Id)));
}

std::vector<HWND> TProgram::Boxes() const
{
    std::vector<HWND> TopLevel;
    EnumThreadWindows(UiThread, CollectWindow, reinterpret_cast<LPARAM>(&TopLevel));
    std::vector<HWND> Result;
    for (HWND Window : TopLevel)
        if (IsWindowVisible(Window) && WindowClass(Window) == DialogClass)
            Result.push_back(Window);
    return Result;
}

HWND TProgram::WaitForBox() const
{
    std::vector<HWND> Shown;
    if (!WaitUntil([&] { return !(Shown = Boxes()).empty(); }))
        throw EDriverError("no message box or dialog appeared within 5 s");
    if (Shown.size() > 1)
        throw EDriverError(std::to_string(Shown.size()) + " dialog windows are open at once");
    return Shown.front();
}

TMessageBoxView TProgram::ReadBox(HWND Box) const
{
    TMessageBoxView View;
    View.Caption = WindowText(Box);
    View.Owner = GetWindow(Box, GW_OWNER);
    const HWND TextControl = GetDlgItem(Box, BoxTextId);
    for (HWND Child : Children(Box)) {
        if (!IsWindowVisible(Child))
            continue;
        const std::wstring Class = WindowClass(Child);
        if (Class == L"Button") {
            View.Buttons.push_back(WindowText(Child));
        } else if (Class == L"Static" && (GetWindowLongW(Child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            View.Icon = IdentifyIcon(Child);
        } else if (Class == L"Static" && !TextControl) {
            View.Text += WindowText(Child);
        }
    }
    if (TextControl)
        View.Text = WindowText(TextControl);
    return View;
}

void TProgram::WaitGone(HWND Window, const char* What) const
{
    if (!WaitUntil([&] { return !IsWindow(Window); }))
        throw EDriverError(std::string("the ") + What + " is still open 5 s after it was closed");
}

void TProgram::DismissBox(HWND Box) const
{
    const HWND Ok = GetDlgItem(Box, IDOK);
    if (!Ok)
        throw EDriverError("the message box has no OK button");
    Click(Ok);
    WaitGone(Box, "message box");
}

HWND TProgram::FileNameBox(HWND Dialog) const
{
    for (int Id : {FileNameComboId, FileNameEditId}) {
        const HWND Found = GetDlgItem(Dialog, Id);
        if (!Found)
            continue;
        if (WindowClass(Found) == L"Edit")
            return Found;
        // A combo box: its edit box is somewhere inside it.
        for (HWND Child : Children(Found))
            if (WindowClass(Child) == L"Edit")
                return Child;
    }
    throw EDriverError("the file-open dialog has no file-name box");
}

void TProgram::ChooseInDialog(HWND Dialog, const std::wstring& Folder, const std::wstring& Name) const
{
    const HWND NameBox = FileNameBox(Dialog);
    const HWND Open = GetDlgItem(Dialog, IDOK);
    // A folder accepted in the dialog opens that folder and clears the name;
    // the folder it already shows would leave the name in place.
    SetText(NameBox, Folder);
    Click(Open);
    if (!WaitUntil([&] { return IsWindow(Dialog) && WindowText(NameBox) != Folder; }))
        throw EDriverError("the file-open dialog did not go to the folder " + Narrow(Folder));
    SetText(NameBox, Name);
    Click(Open);
    WaitGone(Dialog, "file-open dialog");
}

void TProgram::CancelDialog(HWND Dialog) const
{
    Click(GetDlgItem(Dialog, IDCANCEL));
    WaitGone(Dialog, "file-open dialog");
}

bool TProgram::Close()
{
    if (Ended)
        return true;
    Ended = true;
    if (MainWindow) {
        // Boxes left open by a check that failed go first.
        for (HWND Box : Boxes())
            PostMessageW(Box, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(MainWindow, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(Process.hProcess, WaitTimeoutMs) == WAIT_OBJECT_0)
            return true;
    }
    TerminateProcess(Process.hProcess, 1);
    WaitForSingleObject(Process.hProcess, WaitTimeoutMs);
    return false;
}

} // namespace ZandorvikGui
