#include "SharedTables.h"

#include <algorithm>

namespace Zandorvik {

namespace {

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& Names)
{
    std::string Text;
    for (std::size_t I = 0; I < Names.size(); ++I)
        Text += (I == 0 ? "" : I + 1 == Names.size() ? " and " : ", ") + Names[I];
    return Text;
}

} // namespace

TSharedTables::TSharedTables(const std::vector<TBatchJob>& Jobs, bool Check) : FJobs(Jobs), FCheck(Check)
{
    for (std::size_t Job = 0; Job < Jobs.size(); ++Job) {
        if (Jobs[Job].TableKey.empty())
            continue;
        TGroup& Group = FGroups[Jobs[Job].TableKey];
        const bool Known = std::any_of(Group.Containers.begin(), Group.Containers.end(), [&](std::size_t Other) {
            return Jobs[Other].ContainerKey == Jobs[Job].ContainerKey;
        });
        if (!Known)
            Group.Containers.push_back(Job);
        Group.Last = Job;
    }
    // A table of one container, however often it is named, is no one's surprise.
    for (auto Group = FGroups.begin(); Group != FGroups.end();)
        Group = Group->second.Containers.size() < 2 ? FGroups.erase(Group) : std::next(Group);
}

std::string TSharedTables::Ended(std::size_t Job, bool Passed)
{
    if (Job >= FJobs.size() || FJobs[Job].TableKey.empty())
        return {};
    const auto Found = FGroups.find(FJobs[Job].TableKey);
    if (Found == FGroups.end())
        return {};
    if (Passed)
        Found->second.Passed.push_back(Job);
    return Found->second.Last == Job ? Warning(Found->second) : std::string();
}

std::string TSharedTables::Warning(const TGroup& Group) const
{
    // Each container by the name it first had.
    const auto NameOf = [&](std::size_t Job) {
        for (const std::size_t Member : Group.Containers)
            if (FJobs[Member].ContainerKey == FJobs[Job].ContainerKey)
                return FJobs[Member].Path;
        return FJobs[Job].Path;
    };
    std::vector<std::string> Names;
    for (const std::size_t Job : Group.Containers)
        Names.push_back(FJobs[Job].Path);
    const std::string None = Names.size() == 2 ? "neither" : "none of them";
    const std::string Text =
        "warning: " + Listed(Names) + " share the table " + FJobs[Group.Containers[0]].Table + "; ";
    if (!FCheck)
        return Text +
               (Group.Passed.empty() ? None + " was rebuilt" : "it now holds " + NameOf(Group.Passed.back()) + "'s");
    std::vector<std::string> Current;
    for (const std::size_t Job : Group.Passed)
        if (std::find(Current.begin(), Current.end(), NameOf(Job)) == Current.end())
            Current.push_back(NameOf(Job));
    return Text + "it is up to date for " + (Current.empty() ? None : Listed(Current));
}

} // namespace Zandorvik
