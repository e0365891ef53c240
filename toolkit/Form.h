// A top-level window of fixed size: single border, system menu and minimize
// box, the button-face colour, centred on the screen when first shown. Each
// kind of form registers a window class of its own, named after the form's
// class. Its controls are members of the derived form, so they go before
// the form's own window does. Sizes, fonts and icons follow the DPI of the
// monitor the form is on, and are laid out again when it changes.
#pragma once

#include "Component.h"
#include "Font.h"
#include "Icon.h"
#include "WindowHandle.h"

#include <functional>
#include <string>
#include <vector>

namespace Zandorvik::Toolkit {

class TButton;
class TControl;
class TTimer;

// CanClose starts true; a handler that sets it false keeps the form open.
using TCloseQueryEvent = std::function<void(TComponent& Sender, bool& CanClose)>;
// Full paths of the files dropped, in the order the shell gives them.
using TDropFilesEvent = std::function<void(TComponent& Sender, const std::vector<std::wstring>& Files)>;

// How a form's window is made; the client size in pixels at 96 dots per inch.
struct TFormCreation {
    const wchar_t* ClassName = nullptr;
    std::wstring Caption;
    int ClientWidth = 0;
    int ClientHeight = 0;
    TFontDescription Font;
};

class TForm : public TComponent {
public:
    ~TForm() override;

    HWND Handle() const noexcept { return FWindow.Get(); }

    // The font of every control that has none of its own, at the form's DPI.
    HFONT FontHandle() const noexcept { return FFont.Handle(); }

    int Dpi() const noexcept { return FDpi; }

    // Shows the form; the first time, centred on the screen.
    void Show();

    // Asks the form to close, as its close button does.
    void Close();

    // Whether files dragged from the shell may be dropped onto the form and
    // its controls.
    void SetAcceptFiles(bool Accept);

    // The button that Enter presses, while it is enabled, wherever the focus
    // is but on another button, which Enter presses instead.
    void SetDefaultButton(TButton& Button);

    // Once the form and its controls exist, before it is first shown.
    TNotifyEvent OnCreate;
    // When the user or the program asks the form to close.
    TCloseQueryEvent OnCloseQuery;
    TDropFilesEvent OnDropFiles;
    // Once the form and its controls have been laid out for a new DPI.
    TNotifyEvent OnDpiChanged;

protected:
    explicit TForm(const TFormCreation& Creation);

private:
    friend class TApplication;
    friend class TControl;
    friend class TTimer;

    void DoCreate();
    void AddControl(TControl& Control);
    void RemoveControl(TControl& Control) noexcept;
    void AddTimer(TTimer& Timer);
    void RemoveTimer(TTimer& Timer) noexcept;

    // Lays the form and its controls out for Dpi, with the frame's top-left
    // corner at Left, Top.
    void ApplyDpi(int Dpi, int Left, int Top);

    static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    LRESULT HandleMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    void DropFiles(HANDLE Drop);
    void RememberFocus();
    void RestoreFocus();

    TFontDescription FFontDescription;
    int FClientWidth;
    int FClientHeight;
    int FDpi;
    // Declared before the window, which they outlive.
    TFont FFont;
    TIcon FBigIcon;
    TIcon FSmallIcon;
    TWindowHandle FWindow;
    std::vector<TControl*> FControls;
    std::vector<TTimer*> FTimers;
    TControl* FDefaultButton = nullptr;
    // The control that had the focus when the form was last deactivated.
    HWND FFocusedControl = nullptr;
    bool FShown = false;
};

} // namespace Zandorvik::Toolkit
