/*
 * Walks a folder tree depth first with a stack of levels, collecting container entries and failure
 * entries in order. Each folder is listed once, when it is entered: its containers, and any
 * unexamined name that may be a folder or a container, are sorted and appended, and its subfolders
 * are sorted for later. The walk object is told to Enter each subfolder and, once a level is done,
 * to Leave back to its parent. Failures become entries instead of stopping the walk, except a
 * failed Leave.
 */
#include "FolderTree.h"

#include "ContainerKind.h"
#include "Failures.h"
#include "FileAccess.h"
#include "Folders.h"

#include <algorithm>
#include <optional>

namespace Zandorvik {

namespace {

std::string FailureLine(const EFailure& Failure)
{
    return FailureDisplayText(Failure.what());
}

std::string CannotOpen(const std::string& Path, const std::string& Text)
{
    return FailureLine(EFOpenError(SystemFiles().AbsolutePath(Path), Text));
}

// One folder of the walk: its path, and its subfolders still to enter.
struct TLevel {
    std::string Path;
    std::vector<std::string> Subfolders;
    std::size_t Next = 0;
};

} // namespace

std::vector<TTreeEntry> ContainersOfTree(const std::string& Top)
{
    std::vector<TTreeEntry> Entries;
    // Optional, so that a construction that throws is caught and reported as the top's only entry.
    std::optional<TFolderWalk> Walk;
    try {
        Walk.emplace(Top);
    } catch (const EFailure& Failure) {
        Entries.push_back({Top, FailureLine(Failure)});
        return Entries;
    }
    // The walk keeps its own stack, so that no depth is too deep.
    std::vector<TLevel> Levels;
    const auto Open = [&](const std::string& Path) {
        // The level is pushed before listing, so a folder that cannot be listed is still popped
        // with no subfolders, and its parent is left to.
        Levels.push_back({Path, {}});
        TFolderListing Listing;
        try {
            Listing = Walk->List(Path);
        } catch (const EFailure& Failure) {
            Entries.push_back({Path, FailureLine(Failure)});
            return;
        }
        std::vector<TTreeEntry> Here;
        for (const std::string& File : Listing.Files) {
            if (!IsContainerName(File))
                continue;
            const std::string Container = InFolder(Path, File);
            const std::string BeyondLimit = PathBeyondLimit(Container);
            // A container whose path is too long stays in the list, with its failure.
            Here.push_back({Container, BeyondLimit.empty() ? std::string() : CannotOpen(Container, BeyondLimit)});
        }
        // Unexamined names count only when they could be a folder or a container.
        for (const TUnexamined& Name : Listing.Unexamined)
            if (Name.MaybeFolder || IsContainerName(Name.Name))
                Here.push_back({InFolder(Path, Name.Name), CannotOpen(InFolder(Path, Name.Name), Name.Text)});
        std::sort(Here.begin(), Here.end(),
                  [](const TTreeEntry& Left, const TTreeEntry& Right) { return NameBefore(Left.Path, Right.Path); });
        Entries.insert(Entries.end(), Here.begin(), Here.end());
        std::sort(Listing.Folders.begin(), Listing.Folders.end(), NameBefore);
        Levels.back().Subfolders = std::move(Listing.Folders);
    };
    Open(Top);
    while (!Levels.empty()) {
        TLevel& Level = Levels.back();
        // All subfolders are done: pop, and return the walk to the parent before its next
        // subfolder.
        if (Level.Next == Level.Subfolders.size()) {
            Levels.pop_back();
            if (!Levels.empty()) {
                try {
                    Walk->Leave(Levels.back().Path);
                } catch (const EFailure& Failure) {
                    // The rest of the tree is out of reach.
                    Entries.push_back({Levels.back().Path, FailureLine(Failure)});
                    break;
                }
            }
            continue;
        }
        // A copy: entering a folder adds a level, and may move this one.
        const std::string Name = Level.Subfolders[Level.Next++];
        const std::string Path = InFolder(Level.Path, Name);
        try {
            // When Enter returns false, the subfolder is skipped with no entry.
            if (Walk->Enter(Name, Path))
                Open(Path);
        } catch (const EFailure& Failure) {
            // A subfolder that cannot be entered is recorded, and the walk goes on with its
            // siblings.
            Entries.push_back({Path, FailureLine(Failure)});
        }
    }
    return Entries;
}

} // namespace Zandorvik
