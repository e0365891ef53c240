// The least work a rebuild of this design can do, timed beside the rebuild:
// read the container, one zlib level-1 deflate of the packed table streaming
// from the file, write the new table beside the .tbl, then make it durable
// and rename it over the .tbl.
#pragma once

#include "ContainerWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZandorvikBench {

struct TBareRebuild {
    // From the start to the new table written, and of it the flush, the
    // rename and the folder's flush.
    double Seconds = 0;
    double InstallSeconds = 0;
    std::int64_t CompressedSize = 0;
};

// Does it in this process. Only for a container whose packed table is the
// count and then its body as it lies in the file; TablePath is replaced.
TBareRebuild BareRebuild(const TChainedContainer& Container, const std::string& TablePath);

// The least work for a folder of such containers, done with one table file
// each as a rebuild does: each table written beside its .tbl and renamed
// over it, then one flush of the file system for them all, which is what
// the limit's sync does. Not safe against a crash: a floor, not a way.
void BareFolderRebuild(const std::vector<TChainedContainer>& Containers);

// The figures as one line of text, to come back from a child process, and
// read back; EBenchError for a line that is not one.
std::string FormatBareRebuild(const TBareRebuild& Bare);
TBareRebuild ParseBareRebuild(const std::string& Line);

} // namespace ZandorvikBench
