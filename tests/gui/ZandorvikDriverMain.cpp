// The window tests' program: finds Zandorvik.exe and the tools the tests
// use, sets Wine up for them, and runs the tests.
//
// Usage: ZandorvikDriver [gtest options] [PATH-TO-Zandorvik.exe]
// Environment: ZANDORVIK_XDND_DROP, the X client that makes drops;
// ZANDORVIK_SCREENSHOTS, the folder for the window's screenshots (Unix paths).
#include "ZandorvikDriverFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace ZandorvikGui;

namespace {

// The program's path as this process can start it: under Wine a Unix path,
// as the build gives it, goes through Wine's own mapping to a DOS path.
std::wstring StartablePath(const std::string& Path)
{
    if (!Path.empty() && Path.front() == '/') {
        using TDosName = LPWSTR(CDECL*)(LPCSTR);
        const auto DosName = reinterpret_cast<TDosName>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
        if (DosName) {
            if (LPWSTR Converted = DosName(Path.c_str())) {
                std::wstring Result(Converted);
                HeapFree(GetProcessHeap(), 0, Converted);
                return Result;
            }
        }
    }
    std::wstring Result(Path.begin(), Path.end());
    std::replace(Result.begin(), Result.end(), L'/', L'\\');
    return Result;
}

// On a display without a window manager, Wine waits up to 2 s for each window
// it has handed to the manager to be withdrawn when it closes; windows that
// Wine manages itself close at once. The setting is the program's own, in the
// Wine prefix the tests run in.
void KeepWindowsFromWindowManager(const std::wstring& Program)
{
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        return;
    const std::wstring Key =
        L"Software\\Wine\\AppDefaults\\" + Program.substr(Program.find_last_of(L"\\") + 1) + L"\\X11 Driver";
    HKEY Handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &Handle, nullptr) !=
        ERROR_SUCCESS)
        return;
    const wchar_t No[] = L"N";
    RegSetValueExW(Handle, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(No), sizeof No);
    RegCloseKey(Handle);
}

// A path named by an environment variable, as this process can use it.
std::wstring PathFromEnvironment(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value && *Value ? StartablePath(Value) : std::wstring();
}

} // namespace

int main(int Argc, char** Argv)
{
    testing::InitGoogleTest(&Argc, Argv);
    DriverSetup.ProgramPath = StartablePath(Argc > 1 ? Argv[1] : ZANDORVIK_EXE);
    if (GetFileAttributesW(DriverSetup.ProgramPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "ZandorvikDriver: no program at %s\n", Utf16ToUtf8(DriverSetup.ProgramPath).c_str());
        return 2;
    }
    DriverSetup.TimerSpy = StartablePath(ZANDORVIK_TIMER_SPY);
    DriverSetup.DropTool = PathFromEnvironment("ZANDORVIK_XDND_DROP");
    DriverSetup.ScreenshotFolder = PathFromEnvironment("ZANDORVIK_SCREENSHOTS");
    KeepWindowsFromWindowManager(DriverSetup.ProgramPath);
    return RUN_ALL_TESTS();
}
