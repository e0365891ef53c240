/*
 * Drives a running Zandorvik.exe from outside through Win32. TProgram starts it suspended inside a
 * kill-on-close job, waits for its visible TForm1 window and remembers that window's thread; from
 * then on it posts clicks and commands, sends keystrokes and mouse input through SendInput after
 * bringing the window to the front, reads the message boxes and file-open dialogs of that thread,
 * and finally closes or kills the process. Reads that need an answer go through SendOrThrow, so a
 * hung or vanished window becomes an EDriverError instead of a hang. Pixels copied from the screen
 * into a TPixelCanvas back the checks on shown icons, text ink and repainting, and the BMP
 * screenshots.
 */
#include "ZandorvikDriverSession.h"


#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>

namespace ZandorvikGui {

namespace {

// The system's class of message boxes and common dialogs; Boxes counts only top-level windows of
// this class.
const wchar_t* const DialogClass = L"#32770";

// IDs of the file-name box in the file-open dialog: the combo box of the
// explorer-style dialog, and the plain edit box of older templates.
const int FileNameComboId = 0x47C;
const int FileNameEditId = 0x480;
// Its list of file types, and its list of the folders it can go to.
const int FileTypeComboId = 0x470;
const int LookInComboId = 0x471;
// The static control that holds a message box's text.
const int BoxTextId = 0xFFFF;

using TPixels = std::vector<std::uint32_t>;

// The screen's device context, released with the object.
class TScreenDC {
public:
    // Throws when no screen DC can be had, so Handle never returns null.
    TScreenDC() : FDC(GetDC(nullptr))
    {
        if (!FDC)
            throw EDriverError("cannot read the screen");
    }
    ~TScreenDC() { ReleaseDC(nullptr, FDC); }
    TScreenDC(const TScreenDC&) = delete;
    TScreenDC& operator=(const TScreenDC&) = delete;

    HDC Handle() const { return FDC; }

private:
    HDC FDC;
};

// A 32-bit top-down bitmap selected into a memory DC for the life of the object.
class TPixelCanvas {
public:
    // FCount is computed in size_t, the cast coming before the product.
    TPixelCanvas(int Width, int Height)
        : FCount(static_cast<std::size_t>(Width) * Height), FDC(CreateCompatibleDC(nullptr))
    {
        BITMAPINFO Info{};
        Info.bmiHeader.biSize = sizeof Info.bmiHeader;
        Info.bmiHeader.biWidth = Width;
        // A negative height makes the DIB top-down, so pixel (X, Y) sits at FBits[Y * Width + X],
        // the layout InkSize and SaveScreenshot index by.
        Info.bmiHeader.biHeight = -Height;
        Info.bmiHeader.biPlanes = 1;
        Info.bmiHeader.biBitCount = 32;
        Info.bmiHeader.biCompression = BI_RGB;
        if (!FDC)
            throw EDriverError("cannot make a bitmap to compare icons");
        // FBits points into memory owned by FBitmap and stays valid until the destructor deletes
        // the bitmap.
        FBitmap = CreateDIBSection(FDC, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
        if (!FBitmap) {
            // The constructor throws here, so the destructor does not run and the DC is freed by
            // hand.
            DeleteDC(FDC);
            throw EDriverError("cannot make a bitmap to compare icons");
        }
        // The old object is kept so that it can be selected back before the bitmap is deleted.
        FPrevious = SelectObject(FDC, FBitmap);
    }
    ~TPixelCanvas()
    {
        SelectObject(FDC, FPrevious);
        DeleteObject(FBitmap);
        DeleteDC(FDC);
    }
    TPixelCanvas(const TPixelCanvas&) = delete;
    TPixelCanvas& operator=(const TPixelCanvas&) = delete;

    HDC Handle() const { return FDC; }
    // Writes one 32-bit value to every pixel; callers use it to lay a known background under an
    // icon or text.
    void Fill(std::uint32_t Colour) { std::fill(FBits, FBits + FCount, Colour); }
    // Colours only: what lands in the unused alpha byte differs between drawing paths.
    TPixels Pixels() const
    {
        // GdiFlush makes GDI finish any drawing it has batched into the bitmap before its memory
        // is read.
        GdiFlush();
        TPixels Result(FBits, FBits + FCount);
        for (std::uint32_t& Pixel : Result)
            Pixel &= 0x00FFFFFF;
        return Result;
    }

private:
    std::size_t FCount;
    HDC FDC;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FPrevious = nullptr;
    std::uint32_t* FBits = nullptr;
};

TPixels ScreenPixels(int Left, int Top, int Width, int Height)
{
    TPixelCanvas Canvas(Width, Height);
    const TScreenDC Screen;
    const BOOL Copied = BitBlt(Canvas.Handle(), 0, 0, Width, Height, Screen.Handle(), Left, Top, SRCCOPY);
    // An empty vector means BitBlt failed; callers read empty as nothing shown.
    return Copied ? Canvas.Pixels() : TPixels();
}

TPixels ClientPixels(HWND Control, int Width, int Height)
{
    POINT Origin{0, 0};
    // The client area's top-left in screen coordinates; since pixels come from the screen,
    // anything covering the control is copied too.
    ClientToScreen(Control, &Origin);
    return ScreenPixels(Origin.x, Origin.y, Width, Height);
}

// The size of the box around the pixels of Within that stand out from its
// most common colour; anti-aliased edges that hardly do are not counted.
SIZE InkSize(const TPixels& Pixels, int Width, const RECT& Within)
{
    // Counts every colour inside Within; the most frequent one is taken as the background.
    std::map<std::uint32_t, int> Counts;
    for (LONG Y = Within.top; Y < Within.bottom; ++Y)
        for (LONG X = Within.left; X < Within.right; ++X)
            ++Counts[Pixels[static_cast<std::size_t>(Y) * Width + X]];
    if (Counts.empty())
        return {};
    // On a tie the lowest colour value wins, since max_element keeps the first maximum in the
    // map's order.
    const std::uint32_t Background = std::max_element(Counts.begin(), Counts.end(), [](const auto& A, const auto& B) {
                                         return A.second < B.second;
                                     })->first;
    // Sum of the absolute differences of the three colour bytes, from 0 to 765; the top byte is
    // ignored.
    const auto Distance = [](std::uint32_t A, std::uint32_t B) {
        int Sum = 0;
        for (int Shift : {0, 8, 16})
            Sum += std::abs(static_cast<int>((A >> Shift) & 0xFF) - static_cast<int>((B >> Shift) & 0xFF));
        return Sum;
    };
    // Starts inverted so that the first ink pixel sets all four sides; with no ink, right stays at
    // or below left.
    RECT Ink{Within.right, Within.bottom, Within.left, Within.top};
    for (LONG Y = Within.top; Y < Within.bottom; ++Y) {
        for (LONG X = Within.left; X < Within.right; ++X) {
            // Black on white differs by 765 and counts; a grey edge of 200 in each channel on
            // white differs by 165 and is skipped.
            if (Distance(Pixels[static_cast<std::size_t>(Y) * Width + X], Background) < 192)
                continue;
            Ink.left = std::min(Ink.left, X);
            Ink.top = std::min(Ink.top, Y);
            Ink.right = std::max(Ink.right, X + 1);
            Ink.bottom = std::max(Ink.bottom, Y + 1);
        }
    }
    if (Ink.right <= Ink.left)
        return {};
    return {Ink.right - Ink.left, Ink.bottom - Ink.top};
}

TPixels DrawnIcon(LPCWSTR IconId, std::uint32_t Background, int Width, int Height)
{
    TPixelCanvas Canvas(Width, Height);
    Canvas.Fill(Background);
    // The system icon is drawn at the canvas's top-left over the Background fill, the way
    // IdentifyIcon compares it with the screen.
    DrawIconEx(Canvas.Handle(), 0, 0, LoadIconW(nullptr, IconId), 0, 0, 0, nullptr, DI_NORMAL);
    return Canvas.Pixels();
}

struct TKnownIcon {
    TBoxIcon Icon;
    LPCWSTR Id;
};
// Only these two icons can be told apart; any other icon shown reads as Other.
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
    // A control with no area cannot be shot, so it reads as Other at once.
    if (Client.right <= 0 || Client.bottom <= 0)
        return TBoxIcon::Other;
    TBoxIcon Found = TBoxIcon::Other;
    // The wait's result is dropped: if no drawing ever matches, Found stays Other.
    WaitUntil([&] {
        const TPixels Shot = ClientPixels(IconControl, Client.right, Client.bottom);
        if (Shot.empty())
            return false;
        for (const TKnownIcon& Known : KnownIcons) {
            // The shot's top-left pixel is taken as the background, so each drawing is compared
            // over the colour the control shows there.
            if (Shot == DrawnIcon(Known.Id, Shot.front(), Client.right, Client.bottom)) {
                Found = Known.Icon;
                return true;
            }
        }
        return false;
    });
    return Found;
}

// Serves EnumChildWindows, EnumWindows and EnumThreadWindows alike: appends each window and
// returns TRUE so the enumeration goes on.
BOOL CALLBACK CollectWindow(HWND Window, LPARAM List)
{
    reinterpret_cast<std::vector<HWND>*>(List)->push_back(Window);
    return TRUE;
}

std::vector<HWND> Children(HWND Parent)
{
    std::vector<HWND> Result;
    // EnumChildWindows visits descendants at every depth, which lets FileNameBox find an edit
    // nested inside a combo box.
    EnumChildWindows(Parent, CollectWindow, reinterpret_cast<LPARAM>(&Result));
    return Result;
}

LRESULT SendOrThrow(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    DWORD_PTR Result = 0;
    if (!SendMessageTimeoutW(Window, Message, WParam, LParam, SMTO_NORMAL, WaitTimeoutMs, &Result)) {
        // A failed send is split in two: a handle that no longer names a window means the window
        // is gone, otherwise the program did not answer within WaitTimeoutMs.
        if (!IsWindow(Window))
            throw EDriverError("the window is gone: the program closed it or ended");
        throw EDriverError("the program did not answer a message within 5 s");
    }
    return static_cast<LRESULT>(Result);
}

// Takes the first top-level window of the process with class TForm1; null while it has none, which
// the start loop in TProgram retries.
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

// With KEYEVENTF_UNICODE, VirtualKey is 0 and Scan carries the character; otherwise both describe
// the key.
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
    case TBoxIcon::None:
        return "no icon";
    case TBoxIcon::Stop:
        return "stop";
    case TBoxIcon::Information:
        return "information";
    case TBoxIcon::Other:
        return "another icon";
    }
    // Reached only by a value outside the four enumerators.
    return "?";
}

std::wstring WindowText(HWND Window)
{
    // The length is asked first, then a buffer one longer is passed for the terminator.
    const auto Length = static_cast<std::size_t>(SendOrThrow(Window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring Text(Length + 1, L'\0');
    const auto Copied =
        static_cast<std::size_t>(SendOrThrow(Window, WM_GETTEXT, Text.size(), reinterpret_cast<LPARAM>(Text.data())));
    // The text copied may be shorter than the length told, so the smaller count is kept; a text
    // that grew in between is cut to Length.
    Text.resize(std::min(Copied, Length));
    return Text;
}

std::wstring WindowClass(HWND Window)
{
    wchar_t Name[256];
    const int Length = GetClassNameW(Window, Name, 256);
    // A failed call returns 0, which gives an empty name.
    return std::wstring(Name, Length > 0 ? Length : 0);
}

int ScreenDpi()
{
    const TScreenDC Screen;
    // Logical pixels per inch along the screen's height.
    return GetDeviceCaps(Screen.Handle(), LOGPIXELSY);
}

namespace {

// The clipboard, open for the life of the object; another program may hold
// it for a moment.
class TOpenClipboard {
public:
    TOpenClipboard()
    {
        // Retries until WaitUntil gives up, since OpenClipboard fails while another program holds
        // the clipboard.
        if (!WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }))
            throw EDriverError("the clipboard stays in use by another program");
    }
    // Runs only after a successful open: when the constructor throws, the destructor does not run.
    ~TOpenClipboard() { CloseClipboard(); }
    TOpenClipboard(const TOpenClipboard&) = delete;
    TOpenClipboard& operator=(const TOpenClipboard&) = delete;
};

} // namespace

std::wstring ClipboardText()
{
    const TOpenClipboard Open;
    const HANDLE Data = GetClipboardData(CF_UNICODETEXT);
    const auto* Text = Data ? static_cast<const wchar_t*>(GlobalLock(Data)) : nullptr;
    // No Unicode text on the clipboard, or a lock that fails, gives an empty text.
    if (!Text)
        return {};
    // The text is copied out before unlocking; the clipboard keeps its memory.
    std::wstring Result(Text);
    GlobalUnlock(Data);
    return Result;
}

void SetClipboardText(const std::wstring& Text)
{
    const TOpenClipboard Open;
    EmptyClipboard();
    // Room for the text and its terminating null, and both are copied.
    const HGLOBAL Data = GlobalAlloc(GMEM_MOVEABLE, (Text.size() + 1) * sizeof(wchar_t));
    if (!Data)
        throw EDriverError("no memory for the clipboard's text");
    std::memcpy(GlobalLock(Data), Text.c_str(), (Text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(Data);
    // The clipboard owns the memory from here on.
    if (!SetClipboardData(CF_UNICODETEXT, Data)) {
        // After a refusal the memory is still this process's, so it is freed here.
        GlobalFree(Data);
        throw EDriverError("the clipboard refused the text");
    }
}

std::vector<std::uint32_t> ShownPixels(HWND Window)
{
    RECT Client{};
    GetClientRect(Window, &Client);
    // A window with no client area gives an empty vector.
    if (Client.right <= 0 || Client.bottom <= 0)
        return {};
    return ClientPixels(Window, Client.right, Client.bottom);
}

TTextMeasure MeasureText(const std::wstring& Face, int PixelHeight, BYTE Charset, const std::wstring& Text)
{
    LOGFONTW Logical{};
    // The face name is cut to LF_FACESIZE - 1 characters so the zeroed last slot ends it.
    Face.copy(Logical.lfFaceName, std::min<std::size_t>(Face.size(), LF_FACESIZE - 1));
    // A negative lfHeight asks GDI for a character height, without internal leading, of
    // PixelHeight pixels.
    Logical.lfHeight = -PixelHeight;
    Logical.lfWeight = FW_NORMAL;
    Logical.lfCharSet = Charset;
    // The unique_ptr frees the font with DeleteObject on every way out, throws included.
    const std::unique_ptr<std::remove_pointer_t<HFONT>, decltype(&DeleteObject)> Font(CreateFontIndirectW(&Logical),
                                                                                      &DeleteObject);
    if (!Font)
        throw EDriverError("cannot make a font to measure text with");
    // A 1×1 canvas serves only as a DC to measure in.
    TPixelCanvas Canvas(1, 1);
    const HGDIOBJ Previous = SelectObject(Canvas.Handle(), Font.get());
    TTextMeasure Measure;
    TEXTMETRICW Metrics{};
    GetTextExtentPoint32W(Canvas.Handle(), Text.c_str(), static_cast<int>(Text.size()), &Measure.Extent);
    GetTextMetricsW(Canvas.Handle(), &Metrics);
    SelectObject(Canvas.Handle(), Previous);
    Measure.LineHeight = Metrics.tmHeight;
    Measure.CharacterHeight = Metrics.tmHeight - Metrics.tmInternalLeading;
    // True for TrueType or vector fonts, false for bitmap fonts.
    Measure.Scalable = (Metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) != 0;

    // Black on white, with room around the text for glyphs that reach past its cell.
    const int Margin = PixelHeight;
    // Example: an extent 100 wide at PixelHeight 16 with a line height of 19 gives a 132 × 51
    // canvas, with the text drawn at (16, 16).
    const int Width = Measure.Extent.cx + 2 * Margin;
    const int Height = Measure.LineHeight + 2 * Margin;
    TPixelCanvas Drawn(Width, Height);
    Drawn.Fill(0x00FFFFFF);
    const HGDIOBJ Before = SelectObject(Drawn.Handle(), Font.get());
    // A transparent background leaves only the glyphs on the white fill, so white is what InkSize
    // finds as background.
    SetBkMode(Drawn.Handle(), TRANSPARENT);
    SetTextColor(Drawn.Handle(), RGB(0, 0, 0));
    TextOutW(Drawn.Handle(), Margin, Margin, Text.c_str(), static_cast<int>(Text.size()));
    // The font is deselected before the canvas and then the font are destroyed at the end of the
    // scope.
    SelectObject(Drawn.Handle(), Before);
    Measure.Ink = InkSize(Drawn.Pixels(), Width, {0, 0, Width, Height});
    return Measure;
}

SIZE ShownInk(HWND Control, int Inset)
{
    RECT Client{};
    GetClientRect(Control, &Client);
    // The inset leaves the control's edges out of the count; a client area not wider or taller
    // than twice the inset gives {0, 0}. With Inset 2 on a 40×20 area, columns 2 to 37 and rows 2
    // to 17 are counted.
    if (Client.right <= 2 * Inset || Client.bottom <= 2 * Inset)
        return {};
    const TPixels Shown = ClientPixels(Control, Client.right, Client.bottom);
    if (Shown.empty())
        return {};
    return InkSize(Shown, Client.right, {Inset, Inset, Client.right - Inset, Client.bottom - Inset});
}

std::string Describe(HWND Window)
{
    if (!Window)
        return "no window";
    // Class and control ID for failure messages: an edit with ID 3 reads "Edit 3".
    return Utf16ToUtf8(WindowClass(Window)) + " " + std::to_string(GetDlgCtrlID(Window));
}

PROCESS_INFORMATION TProgram::Start(const std::wstring& ExePath, const std::wstring& WorkingFolder,
                                    const std::vector<std::wstring>& Arguments)
{
    // The program's path is quoted so spaces in it survive; arguments are appended as they stand,
    // unquoted.
    std::wstring CommandLine = L"\"" + ExePath + L"\"";
    for (const std::wstring& Argument : Arguments)
        CommandLine += L" " + Argument;
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Started{};
    // CREATE_SUSPENDED keeps the process from running any code until the constructor has put it
    // into the job.
    if (!CreateProcessW(ExePath.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        WorkingFolder.c_str(), &Startup, &Started))
        throw EDriverError("cannot start " + Utf16ToUtf8(ExePath) + ": error " + std::to_string(GetLastError()));
    return Started;
}

TProgram::TProgram(const std::wstring& ExePath, const std::wstring& WorkingFolder,
                   const std::vector<std::wstring>& Arguments)
    : FJob(CreateJobObjectW(nullptr, nullptr)), FStarted(Start(ExePath, WorkingFolder, Arguments)),
      FProcess(FStarted.hProcess), FThread(FStarted.hThread)
{
    // Without a job the process is still started; only its kill when the job handle closes is
    // lost.
    if (FJob.Valid()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
        Limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(FJob.Get(), JobObjectExtendedLimitInformation, &Limits, sizeof Limits);
        AssignProcessToJobObject(FJob.Get(), FProcess.Get());
    }
    // The process starts running only here, after it was placed in the job.
    ResumeThread(FThread.Get());

    // Each try looks the window up afresh, and it counts only once it is visible.
    const bool Shown = WaitUntil(
        [this] {
            FMainWindow = FindMainWindow(FStarted.dwProcessId);
            return FMainWindow && IsWindowVisible(FMainWindow);
        },
        StartTimeoutMs);
    if (!Shown) {
        // Close posts WM_CLOSE if a hidden window was found, and kills the process if none was or
        // if it does not end.
        Close();
        throw EDriverError("Zandorvik.exe showed no TForm1 window within 15 s");
    }
    // The thread owning the main window; Focus, Boxes, IsMovingOrSizing and BringToFront all look
    // at that thread.
    FUiThread = GetWindowThreadProcessId(FMainWindow, nullptr);
    // Waits at most WaitTimeoutMs for the program to wait for input; the result is not checked.
    WaitForInputIdle(FProcess.Get(), WaitTimeoutMs);
}

TProgram::~TProgram()
{
    Close();
}

HWND TProgram::Control(int Id) const
{
    // GetDlgItem looks only at the main window's direct children.
    HWND Found = GetDlgItem(FMainWindow, Id);
    if (!Found)
        throw EDriverError("the main window has no control with ID " + std::to_string(Id));
    return Found;
}

HWND TProgram::Focus() const
{
    GUITHREADINFO Info{};
    Info.cbSize = sizeof Info;
    // Read from the UI thread's state, so it works when the program is not in front; null when the
    // call fails.
    return GetGUIThreadInfo(FUiThread, &Info) ? Info.hwndFocus : nullptr;
}

bool TProgram::WaitForFocus(HWND Control) const
{
    return WaitUntil([&] { return Focus() == Control; });
}

bool TProgram::IsMovingOrSizing() const
{
    GUITHREADINFO Info{};
    Info.cbSize = sizeof Info;
    // GUI_INMOVESIZE is set while that thread runs a move or size loop; SendAsUserCommand uses it
    // to spot one.
    return GetGUIThreadInfo(FUiThread, &Info) && (Info.flags & GUI_INMOVESIZE);
}

void TProgram::SetText(HWND Control, const std::wstring& Text) const
{
    // Sent, not posted, so the text is in place when this returns.
    SendOrThrow(Control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text.c_str()));
}

void TProgram::WaitForText(HWND Control, const std::wstring& Text) const
{
    std::wstring Shown;
    // Shown keeps the last text read, so the error shows what the control held when the wait gave
    // up.
    if (!WaitUntil([&] { return (Shown = WindowText(Control)) == Text; }))
        throw EDriverError(Describe(Control) + " shows \"" + Utf16ToUtf8(Shown) + "\" instead of \"" +
                           Utf16ToUtf8(Text) + "\"");
}

void TProgram::ClickInto(HWND Control) const
{
    RECT Client{};
    GetClientRect(Control, &Client);
    // A point 2 pixels in from the left and half way down, in client coordinates as mouse messages
    // take them.
    const LPARAM Point = MAKELPARAM(2, Client.bottom / 2);
    PostMessageW(Control, WM_LBUTTONDOWN, MK_LBUTTON, Point);
    PostMessageW(Control, WM_LBUTTONUP, 0, Point);
    // Posted mouse messages move no real pointer; the focus moving to the control is what shows
    // the click took.
    if (!WaitForFocus(Control))
        throw EDriverError("a click into " + Describe(Control) + " left the focus on " + Describe(Focus()));
}

void TProgram::BringToFront() const
{
    // The front counts as the program's when the foreground window belongs to its UI thread, so a
    // box of that thread counts too.
    const auto InFront = [this] { return GetWindowThreadProcessId(GetForegroundWindow(), nullptr) == FUiThread; };
    if (InFront())
        return;
    // The system may refuse the request; the wait below decides.
    SetForegroundWindow(FMainWindow);
    if (!WaitUntil(InFront))
        throw EDriverError("the program's window cannot be brought to the front for typing");
}

void TProgram::SendKeys(const std::vector<INPUT>& Keys) const
{
    BringToFront();
    // SendInput takes a non-const array, hence the copy.
    std::vector<INPUT> Copy = Keys;
    // Fewer events taken than given means the system blocked input.
    if (SendInput(static_cast<UINT>(Copy.size()), Copy.data(), sizeof(INPUT)) != Copy.size())
        throw EDriverError("SendInput refused the keystrokes");
}

void TProgram::Type(const std::wstring& Text) const
{
    std::vector<INPUT> Keys;
    for (wchar_t Character : Text) {
        // Each UTF-16 unit goes as its own down and up pair, so a character outside the BMP goes
        // as two surrogate units.
        Keys.push_back(KeyInput(0, Character, KEYEVENTF_UNICODE));
        Keys.push_back(KeyInput(0, Character, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    SendKeys(Keys);
}

void TProgram::PressKey(WORD VirtualKey) const
{
    const auto Scan = static_cast<WORD>(MapVirtualKeyW(VirtualKey, MAPVK_VK_TO_VSC));
    // The scan code of the current layout goes with the virtual key in both events.
    SendKeys({KeyInput(VirtualKey, Scan, 0), KeyInput(VirtualKey, Scan, KEYEVENTF_KEYUP)});
}

void TProgram::PressWithControl(WORD VirtualKey) const
{
    const auto Control = static_cast<WORD>(MapVirtualKeyW(VK_CONTROL, MAPVK_VK_TO_VSC));
    const auto Scan = static_cast<WORD>(MapVirtualKeyW(VirtualKey, MAPVK_VK_TO_VSC));
    // Control down, key down, key up, Control up, all in one SendInput, so no other input falls
    // between them.
    SendKeys({KeyInput(VK_CONTROL, Control, 0), KeyInput(VirtualKey, Scan, 0),
              KeyInput(VirtualKey, Scan, KEYEVENTF_KEYUP), KeyInput(VK_CONTROL, Control, KEYEVENTF_KEYUP)});
}

void TProgram::Click(HWND Button) const
{
    // Posted, so this returns before the click's handler runs; callers wait for its effects.
    PostMessageW(Button, BM_CLICK, 0, 0);
}

void TProgram::Command(int Id) const
{
    // Posts the WM_COMMAND a button sends its parent when clicked; Control throws first if there
    // is no control with that Id.
    PostMessageW(FMainWindow, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(Id)));
}

std::vector<HWND> TProgram::Boxes() const
{
    std::vector<HWND> TopLevel;
    // EnumThreadWindows lists only top-level windows of the UI thread, so a box of another thread
    // or program is never counted.
    EnumThreadWindows(FUiThread, CollectWindow, reinterpret_cast<LPARAM>(&TopLevel));
    std::vector<HWND> Result;
    for (HWND Window : TopLevel)
        if (IsWindowVisible(Window) && WindowClass(Window) == DialogClass)
            Result.push_back(Window);
    return Result;
}

HWND TProgram::WaitForBox(DWORD TimeoutMs) const
{
    std::vector<HWND> Shown;
    // Shown keeps the list that ended the wait, so the count check looks at the same boxes.
    if (!WaitUntil([&] { return !(Shown = Boxes()).empty(); }, TimeoutMs))
        throw EDriverError("no message box or dialog appeared within " + std::to_string(TimeoutMs / 1000) + " s");
    // Two boxes open at once are an error rather than a guess at which one to use.
    if (Shown.size() > 1)
        throw EDriverError(std::to_string(Shown.size()) + " dialog windows are open at once");
    return Shown.front();
}

TMessageBoxView TProgram::ReadBox(HWND Box) const
{
    TMessageBoxView View;
    View.Caption = WindowText(Box);
    // GW_OWNER gives null for a box with no owner window.
    View.Owner = GetWindow(Box, GW_OWNER);
    // The static with ID 0xFFFF holds the standard box's text; when it exists, its text replaces
    // whatever the loop gathers.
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
        } else if (Class == L"Edit" &&
                   (GetWindowLongW(Child, GWL_STYLE) & (ES_MULTILINE | ES_READONLY)) == (ES_MULTILINE | ES_READONLY)) {
            View.TextBox = Child;
            for (wchar_t Character : WindowText(Child))
                if (Character != L'\r')
                    View.Text += Character;
        }
    }
    if (TextControl)
        View.Text = WindowText(TextControl);
    return View;
}

void TProgram::WaitGone(HWND Window, const char* What) const
{
    // Waits until the handle no longer names a window.
    if (!WaitUntil([&] { return !IsWindow(Window); }))
        throw EDriverError(std::string("the ") + What + " is still open 5 s after it was closed");
}

void TProgram::DismissBox(HWND Box) const
{
    // Throws at once when the box has no OK button instead of clicking nothing and waiting.
    const HWND Ok = GetDlgItem(Box, IDOK);
    if (!Ok)
        throw EDriverError("the message box has no OK button");
    Click(Ok);
    WaitGone(Box, "message box");
}

HWND TProgram::FileNameBox(HWND Dialog) const
{
    // The explorer-style combo box's ID is tried before the older edit box's.
    for (int Id : {FileNameComboId, FileNameEditId}) {
        const HWND Found = GetDlgItem(Dialog, Id);
        if (!Found)
            continue;
        // An ID that names an edit directly is used as it is.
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
    // The wait ends once the name box no longer shows the folder; if the dialog closed instead,
    // the condition stays false and the wait fails with this error.
    if (!WaitUntil([&] { return IsWindow(Dialog) && WindowText(NameBox) != Folder; }))
        throw EDriverError("the file-open dialog did not go to the folder " + Utf16ToUtf8(Folder));
    AcceptInDialog(Dialog, Name);
}

void TProgram::AcceptInDialog(HWND Dialog, const std::wstring& Name) const
{
    // FileNameBox is looked up again and throws when the dialog has none.
    SetText(FileNameBox(Dialog), Name);
    Click(GetDlgItem(Dialog, IDOK));
    WaitGone(Dialog, "file-open dialog");
}

std::wstring TProgram::DialogFolder(HWND Dialog) const
{
    const HWND LookIn = GetDlgItem(Dialog, LookInComboId);
    if (!LookIn)
        throw EDriverError("the file-open dialog has no list of folders");
    // The combo's shown text, read with WM_GETTEXT.
    return WindowText(LookIn);
}

std::vector<std::wstring> TProgram::DialogFilters(HWND Dialog) const
{
    const HWND Types = GetDlgItem(Dialog, FileTypeComboId);
    if (!Types)
        throw EDriverError("the file-open dialog has no list of file types");
    // Each entry in turn as the one shown: its text comes back with
    // WM_GETTEXT, which the system carries between processes.
    const auto Shown = static_cast<int>(SendOrThrow(Types, CB_GETCURSEL, 0, 0));
    const auto Count = static_cast<int>(SendOrThrow(Types, CB_GETCOUNT, 0, 0));
    std::vector<std::wstring> Entries;
    for (int Index = 0; Index < Count; ++Index) {
        SendOrThrow(Types, CB_SETCURSEL, static_cast<WPARAM>(Index), 0);
        Entries.push_back(WindowText(Types));
    }
    // With no entry shown, Shown is CB_ERR, and setting it back clears the selection again.
    SendOrThrow(Types, CB_SETCURSEL, static_cast<WPARAM>(Shown), 0);
    return Entries;
}

void TProgram::CancelDialog(HWND Dialog) const
{
    Click(GetDlgItem(Dialog, IDCANCEL));
    WaitGone(Dialog, "file-open dialog");
}

void TProgram::MouseClick(HWND Control) const
{
    RECT Place{};
    GetWindowRect(Control, &Place);
    // Absolute SendInput coordinates run from 0 to 65535 across the primary screen, and dividing
    // by size - 1 maps the last pixel to 65535. On a 1920-wide screen a centre at x 960 gives 960
    // × 65535 / 1919 = 32784.
    const int Width = GetSystemMetrics(SM_CXSCREEN) - 1;
    const int Height = GetSystemMetrics(SM_CYSCREEN) - 1;
    // A move, then left down, then left up, all at the control's centre and all in one SendInput.
    INPUT Clicks[3]{};
    for (INPUT& Click : Clicks) {
        Click.type = INPUT_MOUSE;
        Click.mi.dx = ((Place.left + Place.right) / 2) * 65535 / Width;
        Click.mi.dy = ((Place.top + Place.bottom) / 2) * 65535 / Height;
    }
    Clicks[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    Clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    Clicks[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    BringToFront();
    if (SendInput(3, Clicks, sizeof(INPUT)) != 3)
        throw EDriverError("SendInput refused the mouse click");
}

bool TProgram::Answers(DWORD TimeoutMs) const
{
    DWORD_PTR Result = 0;
    // WM_NULL does nothing, so an answer in time shows only that the UI thread is taking messages.
    return SendMessageTimeoutW(FMainWindow, WM_NULL, 0, 0, SMTO_NORMAL, TimeoutMs, &Result) != 0;
}

void TProgram::SaveScreenshot(HWND Window, const std::wstring& Path) const
{
    RECT Frame{};
    GetWindowRect(Window, &Frame);
    const int Width = Frame.right - Frame.left;
    const int Height = Frame.bottom - Frame.top;
    // The window's frame is copied from the screen, so anything covering it is copied too.
    const TPixels Pixels = ScreenPixels(Frame.left, Frame.top, Width, Height);
    if (Pixels.empty())
        throw EDriverError("cannot copy the window from the screen");
    // Rows bottom-up, 3 bytes a pixel, each row padded to 4 bytes.
    const std::size_t Row = (static_cast<std::size_t>(Width) * 3 + 3) & ~std::size_t{3};
    std::vector<unsigned char> Bits(Row * Height);
    for (int Y = 0; Y < Height; ++Y) {
        // Screen rows come top-down and the file's go bottom-up, so row Y lands in file row Height
        // - 1 - Y.
        unsigned char* Out = &Bits[Row * (Height - 1 - Y)];
        for (int X = 0; X < Width; ++X) {
            const std::uint32_t Pixel = Pixels[static_cast<std::size_t>(Y) * Width + X];
            *Out++ = static_cast<unsigned char>(Pixel);
            *Out++ = static_cast<unsigned char>(Pixel >> 8);
            *Out++ = static_cast<unsigned char>(Pixel >> 16);
        }
    }
    BITMAPINFOHEADER Info{};
    Info.biSize = sizeof Info;
    Info.biWidth = Width;
    // A positive height marks the file as bottom-up, matching the row order above.
    Info.biHeight = Height;
    Info.biPlanes = 1;
    Info.biBitCount = 24;
    Info.biCompression = BI_RGB;
    Info.biSizeImage = static_cast<DWORD>(Bits.size());
    BITMAPFILEHEADER Header{};
    Header.bfType = 0x4D42;
    // The pixels start right after the two headers, with no colour table at 24 bits.
    Header.bfOffBits = sizeof Header + sizeof Info;
    Header.bfSize = static_cast<DWORD>(Header.bfOffBits + Bits.size());
    ZandorvikTest::TBytes File(Header.bfSize);
    std::memcpy(File.data(), &Header, sizeof Header);
    std::memcpy(File.data() + sizeof Header, &Info, sizeof Info);
    std::memcpy(File.data() + Header.bfOffBits, Bits.data(), Bits.size());
    ZandorvikTest::WriteFile(Utf16ToUtf8(Path), File);
}

bool TProgram::WaitForExit(DWORD TimeoutMs)
{
    // A timeout or failed wait gives false and leaves FEnded as it was.
    if (WaitForSingleObject(FProcess.Get(), TimeoutMs) != WAIT_OBJECT_0)
        return false;
    // FEnded stops Close and the destructor from closing a process that has already ended.
    FEnded = true;
    return true;
}

bool TProgram::Close()
{
    // Runs its close once: the destructor's call after TearDown's returns here at once.
    if (FEnded)
        return true;
    // Set before anything can fail, so a second call never repeats the close.
    FEnded = true;
    if (FMainWindow) {
        // Boxes left open by a check that failed go first.
        for (HWND Box : Boxes())
            PostMessageW(Box, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(FMainWindow, WM_CLOSE, 0, 0);
        // A process that ends within WaitTimeoutMs counts as a clean close.
        if (WaitForSingleObject(FProcess.Get(), WaitTimeoutMs) == WAIT_OBJECT_0)
            return true;
    }
    // Otherwise, or with no main window, the process is killed with exit code 1, and false reports
    // that it had to be.
    TerminateProcess(FProcess.Get(), 1);
    WaitForSingleObject(FProcess.Get(), WaitTimeoutMs);
    return false;
}

} // namespace ZandorvikGui
