#include "PathExpansion.h"

#include "Failures.h"
#include "FileAccess.h"
#include "FileNames.h"
#include "Folders.h"

#include <algorithm>
#include <optional>

namespace Zandorvik {

namespace {

std::string FailureLine(const EFailure& Failure)
{
    return FailureDisplayText(Failure.what());
}

enum class TKind { Container, Folder, Unexamined };

struct TName {
    std::string Name;
    TKind Kind;
    std::string Failure;
};

// What of a listing a walk takes, in name order: the containers, and with
// Recursive the folders too; a name the system would not examine where it
// might be either.
std::vector<TName> Taken(const TFolderListing& Listing, const std::string& Folder, bool Recursive)
{
    std::vector<TName> Names;
    for (const std::string& File : Listing.Files)
        if (IsContainerName(File))
            Names.push_back({File, TKind::Container, {}});
    if (Recursive)
        for (const std::string& Subfolder : Listing.Folders)
            Names.push_back({Subfolder, TKind::Folder, {}});
    for (const TUnexamined& Name : Listing.Unexamined)
        if ((Recursive && Name.MaybeFolder) || IsContainerName(Name.Name))
            Names.push_back(
                {Name.Name, TKind::Unexamined,
                 FailureLine(EFOpenError(SystemFiles().AbsolutePath(InFolder(Folder, Name.Name)), Name.Text))});
    std::sort(Names.begin(), Names.end(),
              [](const TName& Left, const TName& Right) { return NameBefore(Left.Name, Right.Name); });
    return Names;
}

// One folder of the walk: its path and what is left of it to take.
struct TLevel {
    std::string Path;
    std::vector<TName> Names;
    std::size_t Next = 0;
};

// Adds the containers of the tree at Top, each folder's where its name falls,
// and a failure line for each part of it that cannot be read; returns how
// many lines. The walk keeps its own stack, so that no depth is too deep.
std::size_t AddFolder(const std::string& Top, bool Recursive, std::vector<TContainerJob>& Jobs)
{
    const std::size_t Before = Jobs.size();
    std::optional<TFolderWalk> Walk;
    try {
        Walk.emplace(Top);
    } catch (const EFailure& Failure) {
        Jobs.push_back({Top, FailureLine(Failure)});
        return 1;
    }
    std::vector<TLevel> Levels;
    const auto Open = [&](const std::string& Path) {
        Levels.push_back({Path, {}});
        try {
            Levels.back().Names = Taken(Walk->List(Path), Path, Recursive);
        } catch (const EFailure& Failure) {
            Jobs.push_back({Path, FailureLine(Failure)});
        }
    };
    Open(Top);
    while (!Levels.empty()) {
        TLevel& Level = Levels.back();
        if (Level.Next == Level.Names.size()) {
            Levels.pop_back();
            if (!Levels.empty()) {
                try {
                    Walk->Leave(Levels.back().Path);
                } catch (const EFailure& Failure) {
                    // The rest of the tree is out of reach.
                    Jobs.push_back({Levels.back().Path, FailureLine(Failure)});
                    break;
                }
            }
            continue;
        }
        // A copy: opening a folder adds a level, and may move this one.
        const TName Entry = Level.Names[Level.Next++];
        const std::string Path = InFolder(Level.Path, Entry.Name);
        if (Entry.Kind == TKind::Container) {
            const std::string BeyondLimit = PathBeyondLimit(Path);
            Jobs.push_back({Path, BeyondLimit.empty()
                                      ? std::string()
                                      : FailureLine(EFOpenError(SystemFiles().AbsolutePath(Path), BeyondLimit))});
        } else if (Entry.Kind == TKind::Unexamined) {
            Jobs.push_back({Path, Entry.Failure});
        } else {
            try {
                if (Walk->Enter(Entry.Name, Path))
                    Open(Path);
            } catch (const EFailure& Failure) {
                Jobs.push_back({Path, FailureLine(Failure)});
            }
        }
    }
    return Jobs.size() - Before;
}

// The line of a folder without containers directly in it, taken without
// Recursive: the containers of its subfolders are named, for the user to
// know that -r takes them.
std::string WithoutContainers(const std::string& Folder)
{
    std::vector<TContainerJob> Tree;
    AddFolder(Folder, true, Tree);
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
            if (AddFolder(Argument, Recursive, Jobs) == 0)
                Jobs.push_back({Argument, Recursive ? NoContainersText : WithoutContainers(Argument)});
        } else {
            Jobs.push_back({Argument, {}});
        }
    }
    return Jobs;
}

} // namespace Zandorvik
