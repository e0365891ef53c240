// How many processors the program may run on, for the threads it starts.
#pragma once

namespace Zandorvik {

// The processors this process may use: those of its affinity where the
// system says (a program started under taskset, or in a job limited to a
// few, gets those), else the machine's; at least 1.
unsigned UsableProcessors();

} // namespace Zandorvik
