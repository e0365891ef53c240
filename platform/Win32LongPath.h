// Windows paths of any length: the long form ("\\?\C:\...", "\\?\UNC\...")
// reaches past MAX_PATH where a plain path stops.
#pragma once

#include <string>

#include <windows.h>

namespace Zandorvik {

// Path made absolute, in the long form once it is MAX_PATH characters or
// more; Path as it is when the system cannot make it absolute.
std::wstring ReachablePath(const std::wstring& Path);

} // namespace Zandorvik
