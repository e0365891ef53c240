// The containers a folder stands for, found by the one walk that every front
// end takes a folder with, so that the command line and the window find the
// same containers with the same lines for what they cannot read.
#pragma once

#include "ContainerJob.h"

#include <string>
#include <vector>

namespace Zandorvik {

// How much of a folder's tree a walk takes, and in which order.
enum class TFolderScope {
    // The containers directly in the folder, as the command line takes one.
    Folder,
    // The whole tree, each subfolder where its name falls among its folder's
    // containers, as the command line's -r takes it.
    TreeByName,
    // The whole tree folder by folder: a folder's own containers, then each
    // of its subfolders' trees, as the window takes a folder, so that a
    // summary names each folder once.
    TreeFolderByFolder,
};

// The containers (IsContainerName) of the folder at Folder, within Scope,
// each folder's names in NameBefore's order. Links to folders inside the
// tree are not followed. Whatever part of the tree cannot be read or
// examined, and a container whose path is longer than the system takes, is
// a job of its own that has its failure. Empty when the folder holds none
// of these.
std::vector<TContainerJob> ContainersOfFolder(const std::string& Folder, TFolderScope Scope);

} // namespace Zandorvik
