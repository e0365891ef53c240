/*
 * Turns a path into a form Win32 file calls accept beyond MAX_PATH: it is made absolute, and once
 * MAX_PATH long or longer it gets the "\\?\" prefix, or "\\?\UNC\" for a network path. SystemText
 * gives a system error's message, trimmed, or "Error" with its number.
 */
#include "Win32LongPath.h"

#include "Failures.h"
#include "Utf8.h"

#include <vector>

namespace Zandorvik {

std::wstring ReachablePath(const std::wstring& Path)
{
    // The call asks for more room when the path is longer than the room given.
    std::wstring Absolute;
    std::vector<wchar_t> Full(MAX_PATH);
    for (;;) {
        // On success the return is the length without the terminator; when the room is too small,
        // it is the room needed, terminator included.
        const DWORD Length = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
        // If the path cannot be made absolute, it is passed on as given.
        if (Length == 0)
            return Path;
        // Only a length under the room given means the whole path fit.
        if (Length < Full.size()) {
            Absolute.assign(Full.data(), Length);
            break;
        }
        Full.resize(Length);
    }
    // Short paths, and paths that already carry a "\\?\" or "\\.\" prefix, need no change.
    if (Absolute.size() < MAX_PATH || Absolute.compare(0, 4, L"\\\\?\\") == 0 ||
        Absolute.compare(0, 4, L"\\\\.\\") == 0)
        return Absolute;
    // "\\server\share\x" becomes "\\?\UNC\server\share\x".
    if (Absolute.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + Absolute.substr(2);
    return L"\\\\?\\" + Absolute;
}

std::string SystemText(DWORD Error)
{
    wchar_t* Text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   Error, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
    const std::string Narrow = Text ? WideToUtf8(Text) : "Error " + std::to_string(Error);
    LocalFree(Text);
    return TrimErrorText(Narrow);
}

} // namespace Zandorvik
