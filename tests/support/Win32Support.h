// What only the Windows tests need: an owner of a Win32 handle, conversions
// between UTF-8 and UTF-16 of the tests' own, and the system's error texts.
#pragma once

#ifndef _WIN32
#error "Win32Support.h is for the Windows build only"
#endif

#include <windows.h>

#include <string>
#include <utility>

namespace ZandorvikTest {

// An open Win32 handle, closed when the object goes; moving empties the
// source. Either "no handle" value (null or INVALID_HANDLE_VALUE) owns nothing.
class THandle {
public:
    THandle() = default;
    explicit THandle(HANDLE Owned) : FValue(Owned) {}
    THandle(THandle&& Other) noexcept : FValue(std::exchange(Other.FValue, nullptr)) {}
    THandle& operator=(THandle&& Other) noexcept
    {
        std::swap(FValue, Other.FValue);
        return *this;
    }
    ~THandle()
    {
        if (Valid())
            CloseHandle(FValue);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;

    HANDLE Get() const { return FValue; }
    bool Valid() const { return FValue && FValue != INVALID_HANDLE_VALUE; }

private:
    HANDLE FValue = nullptr;
};

// Raise ESupportError for text that is not valid UTF-8 or UTF-16.
std::wstring Utf8ToUtf16(const std::string& Text);
std::string Utf16ToUtf8(const std::wstring& Text);

// The system's text for an error code with trailing periods, spaces and
// control characters removed, as the file messages show it.
std::wstring SystemErrorText(DWORD Code);

} // namespace ZandorvikTest
