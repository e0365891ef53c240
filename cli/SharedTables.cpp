/*
 * Finds the jobs of a batch whose tables are the same file and tells of them when they end. The
 * constructor hashes each job's non-empty table key, sorts the hashes, and asks JobOf for the
 * whole job only within a run of equal hashes, where full keys split the run; each key named by
 * two or more jobs becomes a group. AddGroup records each member's group and the member before it,
 * which Earlier returns. Ended must be told of jobs in job order: it gathers the members that
 * passed and, at the group's last member, builds the warning when two or more existing containers
 * share the table.
 */
#include "SharedTables.h"

#include <algorithm>
#include <map>
#include <utility>

namespace Zandorvik {

namespace {

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& Names)
{
    std::string Text;
    // With {"a", "b", "c"} the separators are "", ", " and " and ", giving "a, b and c"; an empty
    // list gives an empty string.
    for (std::size_t I = 0; I < Names.size(); ++I)
        Text += (I == 0 ? "" : I + 1 == Names.size() ? " and " : ", ") + Names[I];
    return Text;
}

// FNV-1a, 64 bits on every build: jobs of equal hashes are compared by
// their whole keys, so a collision costs a comparison and nothing more.
std::uint64_t Hash(const std::string& Key)
{
    std::uint64_t Value = 14695981039346656037ull;
    // The cast keeps bytes above 127 hashing alike where char is signed.
    for (const char C : Key)
        Value = (Value ^ static_cast<unsigned char>(C)) * 1099511628211ull;
    return Value;
}

} // namespace

TSharedTables::TSharedTables(std::size_t Count, const std::function<std::string(std::size_t)>& TableKeyOf,
                             const std::function<TBatchJob(std::size_t)>& JobOf, bool Check)
    : FCheck(Check)
{
    // Sixteen bytes a job while the batch is sorted out, none afterwards
    // for a job whose table is its own.
    std::vector<std::pair<std::uint64_t, std::size_t>> Hashes;
    // An upper bound, as jobs with an empty key are skipped.
    Hashes.reserve(Count);
    for (std::size_t Job = 0; Job < Count; ++Job) {
        const std::string Key = TableKeyOf(Job);
        // A job with no table key does no work and is never grouped.
        if (!Key.empty())
            Hashes.emplace_back(Hash(Key), Job);
    }
    // Pairs sort by hash and then by job, so jobs of one hash lie together in ascending job order,
    // which keeps each group's members in job order.
    std::sort(Hashes.begin(), Hashes.end());
    for (std::size_t Start = 0; Start < Hashes.size();) {
        std::size_t End = Start + 1;
        while (End < Hashes.size() && Hashes[End].first == Hashes[Start].first)
            ++End;
        // A hash held by a single job has no partner, so JobOf is never asked of it.
        if (End - Start > 1) {
            // In job order, split by whole key.
            std::map<std::string, std::vector<TMember>> ByKey;
            for (std::size_t At = Start; At < End; ++At) {
                TBatchJob Names = JobOf(Hashes[At].second);
                std::string Key = Names.TableKey;
                // Key is a copy because Names is moved into the member on this line.
                ByKey[Key].push_back({Hashes[At].second, std::move(Names)});
            }
            // A key left with one job after the split was only a hash collision and makes no
            // group.
            for (auto& Same : ByKey)
                if (Same.second.size() > 1)
                    AddGroup(std::move(Same.second));
        }
        Start = End;
    }
}

void TSharedTables::AddGroup(std::vector<TMember> Members)
{
    TGroup Group;
    for (std::size_t At = 0; At < Members.size(); ++At) {
        // Containers holds indexes into Members until the loop ends, which is why it is read
        // through Members here.
        const bool Known = std::any_of(Group.Containers.begin(), Group.Containers.end(), [&](std::size_t Other) {
            return Members[Other].Names.ContainerKey == Members[At].Names.ContainerKey;
        });
        if (!Known)
            Group.Containers.push_back(At);
        // FGroups.size() is the index this group is about to get; for members of jobs 3, 7 and 9,
        // Earlier gives NoJob, 3 and 7.
        FPlaces[Members[At].Job] = {FGroups.size(), At == 0 ? NoJob : Members[At - 1].Job};
    }
    // Turns each index into the job number, the form NamesOf expects.
    for (std::size_t& Container : Group.Containers)
        Container = Members[Container].Job;
    Group.Members = std::move(Members);
    FGroups.push_back(std::move(Group));
}

std::size_t TSharedTables::Earlier(std::size_t Job) const
{
    const auto Found = FPlaces.find(Job);
    // A job that shares its table with no other has no place and no earlier job.
    return Found == FPlaces.end() ? NoJob : Found->second.Earlier;
}

std::string TSharedTables::Ended(std::size_t Job, bool Passed)
{
    const auto Found = FPlaces.find(Job);
    if (Found == FPlaces.end())
        return {};
    TGroup& Group = FGroups[Found->second.Group];
    // A table of one container, however often it is named, is no one's
    // surprise; nor is one that a missing container would have shared.
    const auto Existing = std::count_if(Group.Containers.begin(), Group.Containers.end(),
                                        [&](std::size_t Container) { return NamesOf(Group, Container).Exists; });
    // Exists is fixed per job, so a group with fewer than two existing containers returns empty on
    // every call and records no passes.
    if (Existing < 2)
        return {};
    // Calls in job order keep Passed in job order, so its last entry is the latest to pass.
    if (Passed)
        Group.Passed.push_back(Job);
    // Only the group's last member yields the warning; every other member returns empty.
    return Group.Members.back().Job == Job ? Warning(Group) : std::string();
}

const TBatchJob& TSharedTables::NamesOf(const TGroup& Group, std::size_t Job) const
{
    // Job must be a member of Group; callers pass only jobs taken from Containers or Passed.
    return std::find_if(Group.Members.begin(), Group.Members.end(),
                        [&](const TMember& Member) { return Member.Job == Job; })
        ->Names;
}

std::string TSharedTables::Warning(const TGroup& Group) const
{
    // Each container by the name it first had.
    const auto NameOf = [&](std::size_t Job) {
        // Two spellings of one container share a ContainerKey, so both are reported by the path of
        // its first job.
        const std::string& Container = NamesOf(Group, Job).ContainerKey;
        for (const std::size_t First : Group.Containers)
            if (NamesOf(Group, First).ContainerKey == Container)
                return NamesOf(Group, First).Path;
        return NamesOf(Group, Job).Path;
    };
    std::vector<std::string> Names;
    // Names lists only existing containers, in the order they were first named.
    for (const std::size_t Job : Group.Containers)
        if (NamesOf(Group, Job).Exists)
            Names.push_back(NamesOf(Group, Job).Path);
    // With names a and b and no pass, the line reads "warning: a and b share the table t; neither
    // was rebuilt".
    const std::string None = Names.size() == 2 ? "neither" : "none of them";
    const std::string Text =
        "warning: " + Listed(Names) + " share the table " + Group.Members.front().Names.Table + "; ";
    // When rebuilding, the table holds whatever the last member to pass wrote.
    if (!FCheck)
        return Text +
               (Group.Passed.empty() ? None + " was rebuilt" : "it now holds " + NameOf(Group.Passed.back()) + "'s");
    // When checking, each distinct container with a passing job is listed once.
    std::vector<std::string> Current;
    for (const std::size_t Job : Group.Passed)
        if (std::find(Current.begin(), Current.end(), NameOf(Job)) == Current.end())
            Current.push_back(NameOf(Job));
    return Text + "it is up to date for " + (Current.empty() ? None : Listed(Current));
}

} // namespace Zandorvik
