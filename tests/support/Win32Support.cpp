#include "Win32Support.h"

#include "SupportError.h"

namespace ZandorvikTest {

std::wstring Utf8ToUtf16(const std::string& Text)
{
    if (Text.empty())
        return {};
    const int Length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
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
    wchar_t* Buffer = nullptr;
    const DWORD Length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
    std::wstring Text = Length ? std::wstring(Buffer, Length) : std::wstring();
    LocalFree(Buffer);
    while (!Text.empty() && (Text.back() == L'.' || Text.back() <= L' ' || Text.back() == 0x7F))
        Text.pop_back();
    return Text;
}

} // namespace ZandorvikTest
