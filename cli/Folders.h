// Folders as the command line reads them: a folder argument stands for the
// containers in it.
#pragma once

#include <string>
#include <vector>

namespace Zandorvik {

struct TFolderListing {
    // Regular files, and links to them.
    std::vector<std::string> Files;
    // Folders, but no link to one: a walk down never leaves the tree it was
    // given, nor runs in circles.
    std::vector<std::string> Folders;
};

// The names directly in the folder at Path, in no particular order; the
// folder's own "." and ".." are not among them. EFOpenError when the folder
// cannot be read.
TFolderListing ListFolder(const std::string& Path);

// True when Path names a folder, or a link to one.
bool IsFolder(const std::string& Path);

} // namespace Zandorvik
