// What the window makes of folders: a folder dropped or named on the command
// line stands for the containers in it, as on the command line; and the
// folder Browse opens in.
#pragma once

#include <string>
#include <vector>

namespace Zandorvik {

// What a drop or the command line gives the path box.
struct TOpenedPaths {
    std::vector<std::wstring> Paths;
    // The folders among them that hold no container: their rebuild says so.
    std::vector<std::wstring> EmptyFolders;
};

// Paths with each folder among them in place of its containers directly in
// it (IsContainerName), listed as the command line lists a folder, in the
// order Explorer shows them (f2 before f10). A folder with none of them stays
// as it is, and is named among EmptyFolders, whose rebuild ends with
// NoContainersText; one that cannot be read stays as it is too, and its
// rebuild says it is no file. Other paths are taken as they are.
TOpenedPaths WithFoldersOpened(const std::vector<std::wstring>& Paths);

// The folder Path names, or else the one it lies in, made absolute; empty
// when that is no folder.
std::wstring FolderOf(const std::wstring& Path);

} // namespace Zandorvik
