#include "TextDialog.h"

#include "Form.h"
#include "Win32Error.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <commctrl.h>

namespace Zandorvik::Toolkit {

namespace {

const int TextBoxId = 100;

// In dialog units (a quarter of the font's average character width, an
// eighth of its height): the margins and the button of the system's layout
// guidelines, and the room the box takes beside its text for its border
// and scroll bar.
const int Margin = 7;
const int ButtonWidth = 50;
const int ButtonHeight = 14;
const int BoxFrameWidth = 16;
const int BoxFrameHeight = 4;

// The ordinals of the system's button and edit classes in a template.
const WORD ButtonClass = 0x0080;
const WORD EditClass = 0x0081;

// A DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items as the system reads them:
// a sequence of WORDs, each item beginning on a DWORD boundary.
class TDialogTemplate {
public:
    TDialogTemplate(const std::wstring& Caption, DWORD Style, int Items, int Width, int Height)
    {
        Add(1);      // dlgVer
        Add(0xFFFF); // signature: the extended form
        AddDword(0); // helpID
        AddDword(0); // exStyle
        AddDword(Style);
        Add(static_cast<WORD>(Items));
        AddPlace(0, 0, Width, Height);
        Add(0); // no menu
        Add(0); // the system's dialog class
        AddText(Caption);
        // DS_SHELLFONT: the shell's dialog font, at 8 points.
        Add(8);
        Add(FW_NORMAL);
        Add(MAKEWORD(FALSE, DEFAULT_CHARSET)); // italic, charset
        AddText(L"MS Shell Dlg");
    }

    void AddItem(WORD Class, int Id, DWORD Style, DWORD ExStyle, int Left, int Top, int Width, int Height,
                 const std::wstring& Text)
    {
        if (FWords.size() % 2)
            Add(0);
        AddDword(0); // helpID
        AddDword(ExStyle);
        AddDword(WS_CHILD | WS_VISIBLE | Style);
        AddPlace(Left, Top, Width, Height);
        AddDword(static_cast<DWORD>(Id));
        Add(0xFFFF);
        Add(Class);
        AddText(Text);
        Add(0); // no creation data
    }

    LPCDLGTEMPLATEW Get() const noexcept { return reinterpret_cast<LPCDLGTEMPLATEW>(FWords.data()); }

private:
    void Add(WORD Word) { FWords.push_back(Word); }
    void AddDword(DWORD Value)
    {
        Add(LOWORD(Value));
        Add(HIWORD(Value));
    }
    void AddPlace(int Left, int Top, int Width, int Height)
    {
        for (int Value : {Left, Top, Width, Height})
            Add(static_cast<WORD>(static_cast<short>(Value)));
    }
    void AddText(const std::wstring& Text)
    {
        FWords.insert(FWords.end(), Text.begin(), Text.end());
        Add(0);
    }

    // Its storage is aligned for any type: the template starts on a DWORD
    // boundary, as the system requires.
    std::vector<WORD> FWords;
};

// An edit box breaks lines only at "\r\n".
std::wstring WithLineBreaks(const std::wstring& Text)
{
    std::wstring Result;
    Result.reserve(Text.size() + Text.size() / 32);
    for (wchar_t Character : Text) {
        if (Character == L'\n')
            Result += L'\r';
        Result += Character;
    }
    return Result;
}

// Ctrl+A selects the whole text, which the multiline edit boxes of Windows
// before 10 do not do themselves.
LRESULT CALLBACK TextBoxProc(HWND Box, UINT Message, WPARAM WParam, LPARAM LParam, UINT_PTR, DWORD_PTR)
{
    const bool ControlOnly = GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
    if (Message == WM_KEYDOWN && WParam == 'A' && ControlOnly) {
        SendMessageW(Box, EM_SETSEL, 0, -1);
        return 0;
    }
    // The character Ctrl+A also gives, which a read-only box would beep at.
    if (Message == WM_CHAR && WParam == 1)
        return 0;
    if (Message == WM_NCDESTROY)
        RemoveWindowSubclass(Box, TextBoxProc, 0);
    return DefSubclassProc(Box, Message, WParam, LParam);
}

// A screen too small for the dialog at its DPI gets a dialog as large as
// the screen's work area, centred in it: the box gives up the room, the
// button keeps its place at the bottom right.
void FitIntoWorkArea(HWND Dialog)
{
    MONITORINFO Monitor{};
    Monitor.cbSize = sizeof Monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(Dialog, MONITOR_DEFAULTTONEAREST), &Monitor))
        return;
    const RECT& Work = Monitor.rcWork;
    RECT Frame{};
    GetWindowRect(Dialog, &Frame);
    const int Narrower = std::max(0L, (Frame.right - Frame.left) - (Work.right - Work.left));
    const int Lower = std::max(0L, (Frame.bottom - Frame.top) - (Work.bottom - Work.top));
    if (Narrower == 0 && Lower == 0)
        return;
    for (const int Id : {TextBoxId, IDOK}) {
        const HWND Control = GetDlgItem(Dialog, Id);
        RECT Place{};
        GetWindowRect(Control, &Place);
        MapWindowPoints(nullptr, Dialog, reinterpret_cast<POINT*>(&Place), 2);
        if (Id == TextBoxId)
            SetWindowPos(Control, nullptr, 0, 0, Place.right - Place.left - Narrower, Place.bottom - Place.top - Lower,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        else
            SetWindowPos(Control, nullptr, Place.left - Narrower, Place.top - Lower, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int Width = Frame.right - Frame.left - Narrower;
    const int Height = Frame.bottom - Frame.top - Lower;
    SetWindowPos(Dialog, nullptr, Work.left + (Work.right - Work.left - Width) / 2,
                 Work.top + (Work.bottom - Work.top - Height) / 2, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only system calls that do not throw: nothing unwinds through the system's
// dialog manager.
INT_PTR CALLBACK DialogProc(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_INITDIALOG: {
        const HWND Box = GetDlgItem(Dialog, TextBoxId);
        // As much text as the box can hold, not the 32 K a user may type.
        SendMessageW(Box, EM_SETLIMITTEXT, 0, 0);
        SetWindowTextW(Box, reinterpret_cast<const wchar_t*>(LParam));
        SetWindowSubclass(Box, TextBoxProc, 0, 0);
        FitIntoWorkArea(Dialog);
        // The caret at the start, nothing selected: the dialog manager
        // would select the whole text of the box it gives the focus.
        SetFocus(Box);
        SendMessageW(Box, EM_SETSEL, 0, 0);
        return FALSE;
    }
    case WM_CTLCOLORSTATIC:
        // A read-only box is drawn on the dialog's face; a text to read is
        // drawn as in a document.
        if (reinterpret_cast<HWND>(LParam) == GetDlgItem(Dialog, TextBoxId)) {
            const auto DC = reinterpret_cast<HDC>(WParam);
            SetTextColor(DC, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(DC, GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
        }
        return FALSE;
    case WM_COMMAND:
        // OK and Enter give IDOK; Esc and the close button IDCANCEL.
        if (LOWORD(WParam) == IDOK || LOWORD(WParam) == IDCANCEL) {
            EndDialog(Dialog, LOWORD(WParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

TTextDialog::TTextDialog(TTextDialogCreation Creation) : FCreation(std::move(Creation)) {}

void TTextDialog::ShowModal(const TForm& Owner) const
{
    const int BoxWidth = FCreation.Columns * 4 + BoxFrameWidth;
    const int BoxHeight = FCreation.Lines * 8 + BoxFrameHeight;
    const int Width = Margin + BoxWidth + Margin;
    const int ButtonTop = Margin + BoxHeight + Margin;
    const int Height = ButtonTop + ButtonHeight + Margin;
    TDialogTemplate Template(FCreation.Caption,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT | DS_CENTER, 2, Width,
                             Height);
    Template.AddItem(EditClass, TextBoxId, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                     WS_EX_CLIENTEDGE, Margin, Margin, BoxWidth, BoxHeight, L"");
    Template.AddItem(ButtonClass, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, Width - Margin - ButtonWidth, ButtonTop,
                     ButtonWidth, ButtonHeight, L"OK");
    const std::wstring Text = WithLineBreaks(FCreation.Text);

    const HWND Focus = GetFocus();
    if (DialogBoxIndirectParamW(GetModuleHandleW(nullptr), Template.Get(), Owner.Handle(), DialogProc,
                                reinterpret_cast<LPARAM>(Text.c_str())) == -1)
        ThrowLastError("DialogBoxIndirectParamW");
    if (Focus && IsWindow(Focus))
        SetFocus(Focus);
}

} // namespace Zandorvik::Toolkit
