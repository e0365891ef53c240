#include "OpenFiles.h"

#include <algorithm>

namespace Zandorvik {

std::size_t TableGroupSize(std::size_t Room, unsigned Threads)
{
    // Each table on its way in holds its container, its new file and the
    // old table: a group, and twice as many done ahead of it, hold three
    // each. The workers hold a few each, and the rest of the program, the
    // old tables being closed among them, a few dozen.
    const std::size_t Others = 48 + 4 * static_cast<std::size_t>(Threads);
    const std::size_t Fits = Room > Others ? (Room - Others) / 9 : 0;
    return std::clamp<std::size_t>(Fits, 1, 256);
}

} // namespace Zandorvik
