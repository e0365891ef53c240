/*
 * Loads the spy library, hooks the thread of the main window with it, and waits until the hook,
 * now running inside the program, has marked the window with a property. Ticks then reads the
 * count the hook keeps in another property of that window. The destructor removes the hook and
 * frees the library.
 */
#include "ZandorvikDriverTimerSpy.h"

#include "ZandorvikDriverSession.h"

namespace ZandorvikGui {

TTimerSpy::TTimerSpy(const std::wstring& SpyPath, HWND MainWindow)
    : FModule(LoadLibraryW(SpyPath.c_str())), FWindow(MainWindow)
{
    if (!FModule)
        throw EDriverError("cannot load the timer spy " + Utf16ToUtf8(SpyPath));
    const auto Procedure =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(FModule, "ZandorvikTimerSpyProc")));
    // When the export is missing, FHook stays null, so both failures end in the one throw below,
    // with GetLastError telling which.
    if (Procedure)
        FHook = SetWindowsHookExW(WH_GETMESSAGE, Procedure, FModule, GetWindowThreadProcessId(MainWindow, nullptr));
    if (!FHook) {
        const DWORD Error = GetLastError();
        FreeLibrary(FModule);
        throw EDriverError("cannot hook the program's messages: error " + std::to_string(Error));
    }
    // A posted message goes through the hook, which the system loads into
    // the program for it.
    const bool Seen = WaitUntil([&] {
        // WM_NULL is posted on every poll so that the program's thread takes a message through the
        // hook even while it is idle.
        PostMessageW(FWindow, WM_NULL, 0, 0);
        return GetPropW(FWindow, L"ZandorvikTimerSpy") != nullptr;
    });
    if (!Seen) {
        UnhookWindowsHookEx(FHook);
        FreeLibrary(FModule);
        throw EDriverError("the timer spy sees nothing of the program's messages");
    }
}

TTimerSpy::~TTimerSpy()
{
    UnhookWindowsHookEx(FHook);
    FreeLibrary(FModule);
}

std::size_t TTimerSpy::Ticks() const
{
    // The hook stores the count as the handle value itself, so it is cast back rather than
    // dereferenced; with no tick yet the property is absent and this gives 0.
    return reinterpret_cast<std::size_t>(GetPropW(FWindow, L"ZandorvikTimerTicks"));
}

} // namespace ZandorvikGui
