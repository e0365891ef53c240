/*
 * Converts between UTF-8 and UTF-16 with the system's conversion calls, each in two passes
 * (measure, then convert), and renders an error code as the program's trimmed system text in
 * UTF-16.
 */
#include "Win32Support.h"

#include "Failures.h"
#include "SupportError.h"

namespace ZandorvikTest {

std::wstring Utf8ToUtf16(const std::string& Text)
{
    // Empty input returns early, since the measuring call's zero length would otherwise read as
    // failure.
    if (Text.empty())
        return {};
    const int Length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    // MB_ERR_INVALID_CHARS makes any invalid sequence fail the whole measurement instead of being
    // replaced.
    if (Length <= 0)
        throw ESupportError("not UTF-8: " + Text);
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), static_cast<int>(Text.size()), Wide.data(), Length);
    return Wide;
}

std::string Utf16ToUtf8(const std::wstring& Text)
{
    if (Text.empty())
        return {};
    const int Length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, Text.data(), static_cast<int>(Text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (Length <= 0)
        throw ESupportError("not UTF-16");
    std::string Narrow(static_cast<std::size_t>(Length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, Text.data(), static_cast<int>(Text.size()), Narrow.data(),
                        Length, nullptr, nullptr);
    return Narrow;
}

std::wstring SystemErrorText(DWORD Code)
{
    return Utf8ToUtf16(Zandorvik::TrimErrorText(Zandorvik::SystemText(Code)));
}

} // namespace ZandorvikTest
