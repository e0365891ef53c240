/*
 * Raises the soft limit on open files toward 65536, capped by the hard limit, and returns the
 * resulting soft limit. If getrlimit fails it returns 256.
 */
#include "OpenFiles.h"

#include <algorithm>

#include <sys/resource.h>

namespace Zandorvik {

std::size_t OpenFileRoom()
{
    // Enough for any group; more would only reserve kernel tables.
    constexpr rlim_t Wanted = 1 << 16;
    rlimit Limit{};
    if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0)
        return 256;
    if (Limit.rlim_cur != RLIM_INFINITY && Limit.rlim_cur < Wanted) {
        rlimit Raised = Limit;
        // A soft limit of 1024 with a hard limit of 4096 becomes 4096; with no hard limit it
        // becomes 65536.
        Raised.rlim_cur = Limit.rlim_max == RLIM_INFINITY ? Wanted : std::min(Wanted, Limit.rlim_max);
        // If setrlimit fails, the old soft limit is kept and returned.
        if (Raised.rlim_cur > Limit.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &Raised) == 0)
            Limit = Raised;
    }
    return Limit.rlim_cur == RLIM_INFINITY ? Wanted : static_cast<std::size_t>(Limit.rlim_cur);
}

} // namespace Zandorvik
