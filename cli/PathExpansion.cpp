#include "PathExpansion.h"

#include "Failures.h"
#include "FileNames.h"
#include "Folders.h"

#include <algorithm>
#include <cctype>

namespace Zandorvik {

namespace {

bool HasContainerExtension(const std::string& Name)
{
    if (Name.size() < 4)
        return false;
    std::string Extension = Name.substr(Name.size() - 4);
    for (char& C : Extension)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Extension == ".imd" || Extension == ".fmb";
}

std::string Join(const std::string& Folder, const std::string& Name)
{
    return EndsInSeparator(Folder) ? Folder + Name : Folder + PathSeparator + Name;
}

// Adds the containers of Folder; returns how many.
std::size_t AddFolder(const std::string& Folder, bool Recursive, std::vector<TContainerJob>& Jobs)
{
    TFolderListing Listing;
    try {
        Listing = ListFolder(Folder);
    } catch (const EFailure& Failure) {
        Jobs.push_back({Folder, FailureDisplayText(Failure.what())});
        return 1;
    }
    struct TName {
        std::string Name;
        bool IsFolder;
    };
    std::vector<TName> Names;
    for (const std::string& File : Listing.Files)
        if (HasContainerExtension(File))
            Names.push_back({File, false});
    if (Recursive)
        for (const std::string& Subfolder : Listing.Folders)
            Names.push_back({Subfolder, true});
    std::sort(Names.begin(), Names.end(),
              [](const TName& Left, const TName& Right) { return NameBefore(Left.Name, Right.Name); });
    std::size_t Added = 0;
    for (const TName& Entry : Names) {
        if (Entry.IsFolder) {
            Added += AddFolder(Join(Folder, Entry.Name), Recursive, Jobs);
        } else {
            Jobs.push_back({Join(Folder, Entry.Name), {}});
            ++Added;
        }
    }
    return Added;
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
                Jobs.push_back({Argument, {}});
        } else {
            Jobs.push_back({Argument, {}});
        }
    }
    return Jobs;
}

} // namespace Zandorvik
