// The limit a batch of rebuilds is set against, run as commands of their own
// beside it: pigz's zlib level 1 on one processor over the same packed bytes
// as one stream, then one sync of its output's file system. It makes one
// file where the rebuilds make one for each container, so that the gap
// between the two is what the rebuild and its file system cost beyond zlib.
#pragma once

#include "ChildProcess.h"
#include "ContainerWriter.h"
#include "Descriptor.h"

#include <string>

namespace ZandorvikBench {

// True when pigz is on the PATH.
bool HavePigz();

// Appends the packed table of Container, its count and then its body as the
// file holds them, to Out.
void AppendPackedTable(const TChainedContainer& Container, TDescriptor& Out);
// The packed table of Container alone, at PackedPath.
void WritePackedTable(const TChainedContainer& Container, const std::string& PackedPath);

// `pigz -z -1 -p 1 <PackedPath >OutPath && sync -f OutPath`, through the shell;
// EBenchError when it fails.
TChildRun RunPigzLimit(const std::string& PackedPath, const std::string& OutPath);

} // namespace ZandorvikBench
