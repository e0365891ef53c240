// The containers of a folder's whole tree, as the window takes a folder
// dropped, given or typed: folder by folder, so that the batch summary names
// each folder once.
#pragma once

#include <string>
#include <vector>

namespace Zandorvik {

struct TTreeEntry {
    std::string Path;
    // Empty for a container; else the failure line of a part of the tree
    // that cannot be read or examined.
    std::string Failure;
};

// The containers (IsContainerName) of the tree at Folder: the folder's own
// in NameBefore's order, then each subfolder's tree in the same way, its
// subfolders in that order too. Links to folders are not followed. Whatever
// part of the tree cannot be read, and a container whose path is longer
// than the system takes, is an entry of its own with its failure.
std::vector<TTreeEntry> ContainersOfTree(const std::string& Folder);

} // namespace Zandorvik
