/*
 * Builds a batch's summary line from the tally, one "count word" piece per result, joined by
 * commas: two results for a rebuild, five for a check.
 */
#include "JobResults.h"

namespace Zandorvik {

std::string TResultTally::Line(bool Check) const
{
    using R = TJobResult;
    // Indexes FCounts by the result's enum position, so Failed reads the sixth count.
    const auto Count = [&](R Result, const char* Text) {
        return std::to_string(FCounts[static_cast<std::size_t>(Result)]) + " " + Text;
    };
    if (!Check)
        return Count(R::Rebuilt, "rebuilt, ") + Count(R::Failed, "failed");
    return Count(R::UpToDate, "up to date, ") + Count(R::Differs, "differs, ") + Count(R::NoTable, "no table, ") +
           Count(R::Damaged, "damaged, ") + Count(R::Failed, "failed");
}

} // namespace Zandorvik
