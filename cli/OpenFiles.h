// How many files the program may hold open: a batch holds a few for each
// container whose table is on its way in, and sizes its groups to fit.
#pragma once

#include <cstddef>

namespace Zandorvik {

// Raises the program's limit on open files as far as the system allows it
// (POSIX starts most programs well below that), then returns it.
std::size_t OpenFileRoom();

// How many new tables a batch of Threads workers puts in place at once, so
// that those on their way in and those done ahead of them keep within Room
// open files: at least 1, at most 256.
std::size_t TableGroupSize(std::size_t Room, unsigned Threads);

} // namespace Zandorvik
