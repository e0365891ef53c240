#include "BatchSummary.h"

namespace Zandorvik {

namespace {

// The last part of Path, after its folder; a path that ends in a separator
// has none, and stands for itself.
std::string FileName(const std::string& Path)
{
    const std::string::size_type Separator = Path.find_last_of("\\/");
    if (Separator == std::string::npos || Separator + 1 == Path.size())
        return Path;
    return Path.substr(Separator + 1);
}

} // namespace

std::string BatchFailureText(const std::vector<TRebuildResult>& Results)
{
    std::string Text;
    std::size_t Failed = 0;
    for (const TRebuildResult& Result : Results) {
        if (Result.Outcome == TRebuildOutcome::Succeeded)
            continue;
        if (++Failed <= FailuresNamed)
            Text += FileName(Result.ContainerPath) + ": " + ResultText(Result) + "\n";
    }
    if (Failed > FailuresNamed)
        Text += "and " + std::to_string(Failed - FailuresNamed) + " more\n";
    const std::size_t Succeeded = Results.size() - Failed;
    Text += "\n" + std::to_string(Succeeded) + " of " + std::to_string(Results.size()) + " succeeded.";
    return Text;
}

} // namespace Zandorvik
