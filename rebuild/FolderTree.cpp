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

enum class TKind { Container, Folder, Unexamined };

struct TName {
    std::string Name;
    TKind Kind;
    // Of a name the system would not examine: its text for why.
    std::string Text;
};

bool ByName(const TName& Left, const TName& Right)
{
    return NameBefore(Left.Name, Right.Name);
}

// What of a listing a walk takes, in the order it takes it: the containers,
// in a tree the folders too, and a name the system would not examine where
// it might be either.
std::vector<TName> Taken(TFolderListing Listing, TFolderScope Scope)
{
    const bool Tree = Scope != TFolderScope::Folder;
    std::vector<TName> Names;
    for (std::string& File : Listing.Files)
        if (IsContainerName(File))
            Names.push_back({std::move(File), TKind::Container, {}});
    for (TUnexamined& Name : Listing.Unexamined)
        if ((Tree && Name.MaybeFolder) || IsContainerName(Name.Name))
            Names.push_back({std::move(Name.Name), TKind::Unexamined, std::move(Name.Text)});
    const auto Own = static_cast<std::ptrdiff_t>(Names.size());
    if (Tree)
        for (std::string& Folder : Listing.Folders)
            Names.push_back({std::move(Folder), TKind::Folder, {}});
    if (Scope == TFolderScope::TreeFolderByFolder) {
        // The folder's own names first, then its subfolders.
        std::sort(Names.begin(), Names.begin() + Own, ByName);
        std::sort(Names.begin() + Own, Names.end(), ByName);
    } else {
        std::sort(Names.begin(), Names.end(), ByName);
    }
    return Names;
}

// One folder of the walk: its path and what is left of it to take.
struct TLevel {
    std::string Path;
    std::vector<TName> Names;
    std::size_t Next = 0;
};

} // namespace

std::vector<TContainerJob> ContainersOfFolder(const std::string& Top, TFolderScope Scope)
{
    std::vector<TContainerJob> Jobs;
    std::optional<TFolderWalk> Walk;
    try {
        Walk.emplace(Top);
    } catch (const EFailure& Failure) {
        Jobs.push_back({Top, FailureLine(Failure)});
        return Jobs;
    }
    // The walk keeps its own stack, so that no depth is too deep.
    std::vector<TLevel> Levels;
    const auto Open = [&](const std::string& Path) {
        Levels.push_back({Path, {}});
        try {
            Levels.back().Names = Taken(Walk->List(Path), Scope);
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
        switch (Entry.Kind) {
        case TKind::Container: {
            const std::string BeyondLimit = PathBeyondLimit(Path);
            Jobs.push_back({Path, BeyondLimit.empty() ? std::string() : CannotOpen(Path, BeyondLimit)});
            break;
        }
        case TKind::Unexamined:
            Jobs.push_back({Path, CannotOpen(Path, Entry.Text)});
            break;
        case TKind::Folder:
            try {
                if (Walk->Enter(Entry.Name, Path))
                    Open(Path);
            } catch (const EFailure& Failure) {
                Jobs.push_back({Path, FailureLine(Failure)});
            }
            break;
        }
    }
    return Jobs;
}

} // namespace Zandorvik
