// What the window makes of folders: a folder dropped or named on the command
// line stands for the containers in it, as on the command line; and the
// folder Browse opens in.
#pragma once

#include <string>
#include <vector>

namespace Zandorvik {

// Paths with each folder among them in place of the .imd and .fmb files
// directly in it (extension compared without regard to case), in name order.
// A folder with none of them, or that cannot be read, stays as it is, and its
// rebuild says so. Other paths are taken as they are.
std::vector<std::wstring> WithFoldersOpened(const std::vector<std::wstring>& Paths);

// The folder Path names, or else the one it lies in, made absolute; empty
// when that is no folder.
std::wstring FolderOf(const std::wstring& Path);

} // namespace Zandorvik
