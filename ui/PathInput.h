// The container path as the user gave it, and the path the rebuild is given.
#pragma once

#include <string>

namespace Zandorvik {

// Text without one pair of double quotes around all of it, as the shell's
// "Copy as path" gives; any other text as it stands.
std::wstring PathFromInput(const std::wstring& Text);

} // namespace Zandorvik
