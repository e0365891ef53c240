// How each job of a batch ended, and the line that sums them up.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace Zandorvik {

// A rebuild's job is Rebuilt or Failed; a check's any but Rebuilt.
enum class TJobResult { Rebuilt, UpToDate, Differs, NoTable, Damaged, Failed };

// True for the results that leave the exit status at 0.
inline bool Passed(TJobResult Result)
{
    return Result == TJobResult::Rebuilt || Result == TJobResult::UpToDate;
}

// The count of each result of a batch, and the line that sums them up.
class TResultTally {
public:
    void Add(TJobResult Result) { ++FCounts[static_cast<std::size_t>(Result)]; }

    // "12 rebuilt, 1 failed"; for a check, every result a check can have.
    std::string Line(bool Check) const;

private:
    std::array<std::size_t, 6> FCounts{};
};

} // namespace Zandorvik
