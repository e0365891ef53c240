/*
 * Turns command-line arguments into TContainerJob entries, keeping the order of the arguments: a
 * pattern's matches, a folder's containers, or the argument itself. A folder that yields nothing
 * becomes a job carrying a Failure. One pass at the end gives each job without a Failure its table
 * name.
 */
#include "PathExpansion.h"

#include "ContainerKind.h"
#include "FileNames.h"
#include "FolderTree.h"
#include "Folders.h"
#include "TableFile.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace Zandorvik {

namespace {

// The line of a folder without containers directly in it, taken without
// Recursive: the containers of its subfolders are named, for the user to
// know that -r takes them.
std::string WithoutContainers(const std::string& Folder)
{
    // Only jobs with an empty Failure are counted, so a tree that yields nothing but failures gets
    // the plain text.
    const std::vector<TContainerJob> Tree = ContainersOfFolder(Folder, TFolderScope::TreeByName);
    const auto Held =
        std::count_if(Tree.begin(), Tree.end(), [](const TContainerJob& Job) { return Job.Failure.empty(); });
    if (Held == 0)
        return NoContainersText;
    return std::string(NoContainersText) + ", but its subfolders hold " + std::to_string(Held) +
           ": add -r to take them";
}

} // namespace

std::vector<TContainerJob> ExpandPaths(const std::vector<std::string>& Arguments, bool Recursive)
{
    std::vector<TContainerJob> Jobs;
    for (const std::string& Argument : Arguments) {
        if (const std::optional<std::vector<std::string>> Matches = ExpandWildcards(Argument)) {
            for (const std::string& Match : *Matches)
                Jobs.push_back({Match, {}});
            if (Matches->empty())
                Jobs.push_back({Argument, {}});
        } else if (IsFolder(Argument)) {
            std::vector<TContainerJob> Found =
                ContainersOfFolder(Argument, Recursive ? TFolderScope::TreeByName : TFolderScope::Folder);
            // WithoutContainers walks the whole tree a second time just to count. This happens
            // only in this empty case, and only without Recursive.
            if (Found.empty())
                Jobs.push_back({Argument, Recursive ? NoContainersText : WithoutContainers(Argument)});
            Jobs.insert(Jobs.end(), std::make_move_iterator(Found.begin()), std::make_move_iterator(Found.end()));
        } else {
            Jobs.push_back({Argument, {}});
        }
    }
    // Names are set after expansion, so failing jobs, which never reach a table, are left without
    // one.
    for (TContainerJob& Job : Jobs)
        if (Job.Failure.empty())
            Job.Table = TableFileName(Job.Path);
    return Jobs;
}

} // namespace Zandorvik
