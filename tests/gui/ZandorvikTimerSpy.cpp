// A message hook that Windows loads into Zandorvik.exe for the window tests:
// it counts the WM_TIMER messages the main window's thread takes for the main
// window, and publishes the count as a property of that window, which the
// driver reads from its own process; another property says that the hook
// has seen the window at all.
#include <windows.h>

namespace {

const wchar_t* const TicksProperty = L"ZandorvikTimerTicks";
const wchar_t* const WatchingProperty = L"ZandorvikTimerSpy";

UINT_PTR Ticks = 0;
bool Watching = false;

bool IsMainWindow(HWND Window)
{
    wchar_t Class[16];
    return GetClassNameW(Window, Class, 16) > 0 && lstrcmpW(Class, L"TForm1") == 0;
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK ZandorvikTimerSpyProc(int Code, WPARAM WParam, LPARAM LParam)
{
    if (Code == HC_ACTION && WParam == PM_REMOVE) {
        const auto* Message = reinterpret_cast<const MSG*>(LParam);
        if (Message->hwnd && IsMainWindow(Message->hwnd)) {
            if (!Watching)
                Watching = SetPropW(Message->hwnd, WatchingProperty, reinterpret_cast<HANDLE>(1)) != FALSE;
            if (Message->message == WM_TIMER)
                SetPropW(Message->hwnd, TicksProperty, reinterpret_cast<HANDLE>(++Ticks));
        }
    }
    return CallNextHookEx(nullptr, Code, WParam, LParam);
}
