/*
 * Converts between UTF-8 and UTF-16 with the Win32 calls, each in two passes: one to learn the
 * length, one to fill a string of exactly that length.
 */
#include "Utf8.h"

#include <windows.h>

namespace Zandorvik {

std::wstring Utf8ToWide(const std::string& Text)
{
    // Returns at once, since a zero-length input would come back as zero, which these calls also
    // return on failure.
    if (Text.empty())
        return {};
    const int Length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Wide.data(), Length);
    return Wide;
}

std::string WideToUtf8(const std::wstring& Text)
{
    if (Text.empty())
        return {};
    const int Length =
        WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
    std::string Narrow(static_cast<std::size_t>(Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Narrow.data(), Length, nullptr,
                        nullptr);
    return Narrow;
}

} // namespace Zandorvik
