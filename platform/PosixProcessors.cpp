/*
 * Counts the processors this process may run on: its affinity mask where available, else the
 * online count, and never fewer than one.
 */
#include "Processors.h"

#include <sched.h>
#include <unistd.h>

namespace Zandorvik {

unsigned UsableProcessors()
{
#ifdef CPU_COUNT
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof Set, &Set) == 0 && CPU_COUNT(&Set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&Set));
#endif
    const long Online = sysconf(_SC_NPROCESSORS_ONLN);
    return Online > 0 ? static_cast<unsigned>(Online) : 1;
}

} // namespace Zandorvik
