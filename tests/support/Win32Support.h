// What only the Windows tests need: conversions between UTF-8 and UTF-16 of
// the tests' own, and the system's error texts. A handle is owned by the
// program's own TOwnedHandle (Win32File.h).
#pragma once

#ifndef _WIN32
#error "Win32Support.h is for the Windows build only"
#endif

#include "Win32File.h"

#include <windows.h>

#include <string>

namespace ZandorvikTest {

// Raise ESupportError for text that is not valid UTF-8 or UTF-16.
std::wstring Utf8ToUtf16(const std::string& Text);
std::string Utf16ToUtf8(const std::wstring& Text);

// The system's text for an error code (SystemText) with trailing periods,
// spaces and control characters removed, as the file messages show it.
std::wstring SystemErrorText(DWORD Code);

} // namespace ZandorvikTest
