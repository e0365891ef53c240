/*
 * Counts the processors this process may use: the set bits of its affinity mask, or else the
 * system's count, never below one.
 */
#include "Processors.h"

#include <windows.h>

namespace Zandorvik {

unsigned UsableProcessors()
{
    DWORD_PTR Process = 0;
    DWORD_PTR System = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &Process, &System) && Process != 0) {
        unsigned Count = 0;
        // Clears the lowest set bit each round: 0b1011 takes three rounds.
        for (; Process != 0; Process &= Process - 1)
            ++Count;
        return Count;
    }
    SYSTEM_INFO Info;
    GetSystemInfo(&Info);
    return Info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(Info.dwNumberOfProcessors) : 1;
}

} // namespace Zandorvik
