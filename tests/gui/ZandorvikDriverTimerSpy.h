// How often the program's timers tick at its main window, counted by a
// message hook that the system loads into the program from the test's
// ZandorvikTimerSpy.dll.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace ZandorvikGui {

class TTimerSpy {
public:
    // Hooks the thread of MainWindow, and waits until the hook sees it; throws
    // EDriverError when the hook cannot be set or sees nothing.
    TTimerSpy(const std::wstring& SpyPath, HWND MainWindow);
    ~TTimerSpy();
    TTimerSpy(const TTimerSpy&) = delete;
    TTimerSpy& operator=(const TTimerSpy&) = delete;

    // The WM_TIMER messages the main window has taken since the hook was set.
    std::size_t Ticks() const;

private:
    HMODULE FModule;
    HHOOK FHook = nullptr;
    HWND FWindow;
};

} // namespace ZandorvikGui
