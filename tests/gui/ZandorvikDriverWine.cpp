/*
 * Reaches Wine's Unix side: UnixPath converts a Windows path through an export that only Wine's
 * kernel32 has, StartUnixProgram launches an executable through CreateProcessW without waiting for
 * it, and FileUri escapes a Unix path into a file URI. Where the export is absent, UnixPath
 * throws.
 */
#include "ZandorvikDriverWine.h"

#include "Win32File.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

#include <windows.h>

namespace ZandorvikGui {

std::string UnixPath(const std::wstring& Path)
{
    using TUnixName = LPSTR(CDECL*)(LPCWSTR);
    // The export is looked up at run time, because it does not exist outside Wine.
    const auto UnixName = reinterpret_cast<TUnixName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!UnixName)
        throw std::runtime_error("not under Wine: no Unix paths");
    const LPSTR Converted = UnixName(Path.c_str());
    if (!Converted)
        throw std::runtime_error("Wine has no Unix path for a file the test needs");
    std::string Result(Converted);
    // The converted name is copied into Result before its buffer goes back to the process heap.
    HeapFree(GetProcessHeap(), 0, Converted);
    return Result;
}

void StartUnixProgram(const std::wstring& Program, const std::vector<std::string>& Arguments)
{
    std::wstring CommandLine = L"\"" + Program + L"\"";
    // Each byte of an argument is widened to one wchar_t, and every argument is wrapped in double
    // quotes.
    for (const std::string& Argument : Arguments)
        CommandLine += L" \"" + std::wstring(Argument.begin(), Argument.end()) + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Started{};
    if (!CreateProcessW(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                        &Started))
        throw std::runtime_error("cannot start a Unix program through Wine");
    // A Unix program started by Wine comes without handles; a Windows one would not.
    const Zandorvik::TOwnedHandle Thread(Started.hThread);
    const Zandorvik::TOwnedHandle Process(Started.hProcess);
}

std::string FileUri(const std::string& Path)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string Uri = "file://";
    for (const unsigned char Character : Path) {
        // Letters, digits, the slash and "-._~" pass as they are; every other byte, including each
        // byte of a UTF-8 sequence, becomes %XX. For example, a space (0x20) becomes %20.
        if (std::isalnum(Character) || std::strchr("/-._~", Character)) {
            Uri += static_cast<char>(Character);
        } else {
            Uri += '%';
            Uri += Hex[Character >> 4];
            Uri += Hex[Character & 15];
        }
    }
    return Uri;
}

} // namespace ZandorvikGui
