// Whether a rebuild wrote the table its generated container must give.
#pragma once

#include "ContainerWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZandorvikBench {

// The .tbl at TablePath read and inflated by the shared test support, its
// packed table compared with what the generator wrote; EBenchError when it
// differs. Returns the length of its zlib stream. Holds the whole table in
// memory: run it in a child process.
std::int64_t CheckGeneratedTable(const TChainedContainer& Container, const std::string& TablePath);

// The table beside each of Containers checked so, in a child process: the
// length of their zlib streams together, or 0, with what is wrong printed,
// when a rebuild wrote a wrong one.
std::int64_t CheckRebuiltTables(const std::vector<TChainedContainer>& Containers);

} // namespace ZandorvikBench
