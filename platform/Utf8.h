// UTF-8 inside the program, UTF-16 at the Win32 boundary.
#pragma once

#include <string>

namespace Zandorvik {

std::wstring Utf8ToWide(const std::string& Text);
std::string WideToUtf8(const std::wstring& Text);

} // namespace Zandorvik
