// A folder's entries as the system lists them, for the front ends, where a
// folder stands for the containers in it: directly, as the window and the
// command line take a folder, or in its whole tree, as the command line's -r
// takes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zandorvik {

// A name the system would not examine, with its text for why.
struct TUnexamined {
    std::string Name;
    std::string Text;
    // True when nothing told it is not a folder.
    bool MaybeFolder;
};

struct TFolderListing {
    // Everything that is not a folder, nor a link to one: those with a
    // container's name (IsContainerName) are taken as containers, and the
    // rebuild of each tells whether it is one.
    std::vector<std::string> Files;
    // Folders, but no link to one: a walk down never leaves the tree it was
    // given, nor runs in circles.
    std::vector<std::string> Folders;
    std::vector<TUnexamined> Unexamined;
};

// A walk through a tree of folders that stands in one folder at a time, so
// that nothing it asks of the system grows with the depth: on POSIX it holds
// one descriptor, of the folder it stands in, and opens the next folder from
// it; on Windows it names a folder in the long form ("\\?\C:\...") once its
// path passes what a plain path may be. Each Path argument is the folder's
// path as a message names it.
class TFolderWalk {
public:
    // Stands in the folder at Path; a link named here is the folder it
    // leads to. EFOpenError.
    explicit TFolderWalk(const std::string& Path);
    ~TFolderWalk();
    TFolderWalk(const TFolderWalk&) = delete;
    TFolderWalk& operator=(const TFolderWalk&) = delete;

    // The names directly in the folder the walk stands in, in no particular
    // order, without "." and "..". EFOpenError when it cannot be read.
    TFolderListing List(const std::string& Path);
    // Steps into the folder Name of the one the walk stands in, at Path.
    // False, staying where it was, when Name is no longer a folder or is one
    // the walk already stands under (a folder mounted inside itself).
    // EFOpenError when it cannot be opened.
    bool Enter(const std::string& Name, const std::string& Path);
    // Steps back to the folder the last Enter came from, at Path.
    // EFOpenError when that folder is no longer there.
    void Leave(const std::string& Path);

private:
    struct TPlace;
    std::unique_ptr<TPlace> FPlace;
};

// The order of the names in a folder, in every front end: the order Explorer
// shows, runs of digits by their value (f2 before f10) and letters without
// regard to case; names that are then equal by their code units. On Windows
// it is Explorer's own comparison; elsewhere the same for digits and ASCII
// letters, and other bytes by their value.
bool NameBefore(const std::string& Left, const std::string& Right);

// True when Path names a folder, or a link to one.
bool IsFolder(const std::string& Path);

// The size of the file at Path, without opening it; none when Path names
// no file that the system would examine.
std::optional<std::int64_t> FileSize(const std::string& Path);

// The path of the entry Name of the folder at Folder, spelt as the folder
// was: the two joined by the platform's separator, unless Folder ends in
// one (on Windows also a drive's ":", as in "C:name").
std::string InFolder(const std::string& Folder, const std::string& Name);

// Empty when the system takes Path, found by a walk, as it is. When it does
// not, because the path is longer than the system allows: the system's text
// for the failure that using it meets.
std::string PathBeyondLimit(const std::string& Path);

} // namespace Zandorvik
