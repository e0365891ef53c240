#include "BatchSummary.h"

#include <algorithm>

namespace Zandorvik {

namespace {

struct TPlace {
    std::string Folder;
    std::string Name;
};

// Path split at its last separator of either kind. A path without one, or
// that ends in one, has no folder and is named whole. A folder at a root
// keeps its separator: "C:" alone is another folder.
TPlace PlaceOf(const std::string& Path)
{
    const std::string::size_type Separator = Path.find_last_of("\\/");
    if (Separator == std::string::npos || Separator + 1 == Path.size())
        return {{}, Path};
    const bool AtRoot = Separator == 0 || (Separator == 2 && Path[1] == ':');
    return {Path.substr(0, AtRoot ? Separator + 1 : Separator), Path.substr(Separator + 1)};
}

// The container's line, or none for a success without a warning.
std::string LineOf(const TRebuildResult& Result, const std::string& Name)
{
    if (Result.Outcome != TRebuildOutcome::Succeeded)
        return Name + ": " + ResultText(Result, true) + "\n";
    if (!Result.Warning.empty())
        return Name + ": warning: " + Result.Warning + "\n";
    return {};
}

} // namespace

bool BatchWentWell(const std::vector<TRebuildResult>& Results)
{
    return std::all_of(Results.begin(), Results.end(), [](const TRebuildResult& Result) {
        return Result.Outcome == TRebuildOutcome::Succeeded && Result.Warning.empty();
    });
}

std::string BatchSummaryText(const std::vector<TRebuildResult>& Results)
{
    std::string Text;
    std::size_t Succeeded = 0;
    bool Listed = false;
    std::string Folder;
    for (const TRebuildResult& Result : Results) {
        Succeeded += Result.Outcome == TRebuildOutcome::Succeeded;
        TPlace Place = PlaceOf(Result.ContainerPath);
        const std::string Line = LineOf(Result, Place.Name);
        if (Line.empty())
            continue;
        if (Listed)
            Text += "\n";
        if ((!Listed || Place.Folder != Folder) && !Place.Folder.empty())
            Text += "In " + Place.Folder + ":\n";
        Folder = std::move(Place.Folder);
        Listed = true;
        Text += Line;
    }
    Text += "\n" + std::to_string(Succeeded) + " of " + std::to_string(Results.size()) + " succeeded.";
    return Text;
}

} // namespace Zandorvik
