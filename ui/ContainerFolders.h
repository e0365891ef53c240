// What the window makes of folders: a folder dropped, given on the command
// line or typed into the path box stands for the containers of its whole
// tree; and the folder Browse opens in.
#pragma once

#include "RebuildWorker.h"

#include <string>
#include <vector>

namespace Zandorvik {

struct TOpenedPaths {
    std::vector<std::wstring> Paths;
    // Those among Paths that stand for no container, with their text.
    std::vector<TUnopenedPath> Unopened;
};

// Paths with each folder among them in place of the containers of its tree,
// as ContainersOfFolder finds them folder by folder (TreeFolderByFolder). A
// folder with none of them stays as it is, with NoContainersText among
// Unopened; a part of a tree that cannot be read is a path of its own there,
// with its failure. Other paths are taken as they are.
TOpenedPaths WithFoldersOpened(const std::vector<std::wstring>& Paths);

// The folder Path names, or else the one it lies in, made absolute; empty
// when that is no folder.
std::wstring FolderOf(const std::wstring& Path);

} // namespace Zandorvik
