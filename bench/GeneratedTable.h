// Whether a rebuild wrote the table its generated container must give.
#pragma once

#include "ContainerWriter.h"

#include <cstdint>
#include <string>

namespace ZandorvikBench {

// The .tbl at TablePath read and inflated by the shared test support, its
// packed table compared with what the generator wrote; EBenchError when it
// differs. Returns the length of its zlib stream. Holds the whole table in
// memory: run it in a child process.
std::int64_t CheckGeneratedTable(const TChainedContainer& Container, const std::string& TablePath);

} // namespace ZandorvikBench
