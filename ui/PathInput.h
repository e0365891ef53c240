// The container paths as the user gave them in the path box, and the box's
// text for paths given in other ways (a drop, the command line, Browse).
#pragma once

#include <string>
#include <vector>

namespace Zandorvik {

// Text without one pair of double quotes around all of it, as the shell's
// "Copy as path" gives; any other text as it stands.
std::wstring PathFromInput(const std::wstring& Text);

// The paths in the box: several when Text is nothing but paths in double
// quotes, each with some text and no quote of its own, separated by spaces,
// tabs or line breaks ("C:\a.imd" "C:\b.imd"); otherwise the one path
// PathFromInput gives. Text that only looks like such a list in part (spaces
// outside it, an empty pair, a quote inside a path) is one path, as before.
std::vector<std::wstring> PathsFromInput(const std::wstring& Text);

// The box's text for Paths: a single path as it stands, several each in
// double quotes, separated by one space; PathsFromInput gives them back.
std::wstring InputFromPaths(const std::vector<std::wstring>& Paths);

} // namespace Zandorvik
