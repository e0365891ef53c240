/*
 * Checks that a rebuild wrote the packed table a generated container gives. CheckGeneratedTable
 * reads and inflates one .tbl through the shared test support, then holds it against the
 * container's PackedSize and PackedCrc, throwing EBenchError at the first difference.
 * CheckRebuiltTables sums that check over many containers inside one child process, which hands
 * its total back as the text of its output.
 */
#include "GeneratedTable.h"

#include "BenchError.h"
#include "ChildProcess.h"
#include "TableFile.h"
#include "TableFiles.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>

namespace ZandorvikBench {

std::int64_t CheckGeneratedTable(const TChainedContainer& Container, const std::string& TablePath)
{
    const ZandorvikTest::TBytes Packed = ZandorvikTest::ReadTableFile(TablePath);
    if (static_cast<std::int64_t>(Packed.size()) != Container.PackedSize)
        throw EBenchError(TablePath + " holds " + std::to_string(Packed.size()) + " packed bytes, not " +
                          std::to_string(Container.PackedSize));
    uLong Crc = crc32(0, nullptr, 0);
    for (std::size_t At = 0; At < Packed.size();) {
        // zlib's crc32 takes a uInt length, so the table is fed in parts of at most 2^30 bytes: a
        // 3 GiB table takes three calls.
        const uInt Part = static_cast<uInt>(std::min<std::size_t>(Packed.size() - At, 1u << 30));
        Crc = crc32(Crc, Packed.data() + At, Part);
        At += Part;
    }
    if (static_cast<std::uint32_t>(Crc) != Container.PackedCrc)
        throw EBenchError(TablePath + " holds another packed table than its container gives");
    // The zlib stream is taken to be everything in the file after its header.
    return static_cast<std::int64_t>(std::filesystem::file_size(TablePath)) -
           static_cast<std::int64_t>(Zandorvik::TableHeaderSize);
}

std::int64_t CheckRebuiltTables(const std::vector<TChainedContainer>& Containers)
{
    const TChildRun Checked = RunFunction([&] {
        std::int64_t Length = 0;
        for (const TChainedContainer& Container : Containers)
            Length += CheckGeneratedTable(Container, Zandorvik::TableFileName(Container.Path));
        return std::to_string(Length);
    });
    // Any EBenchError thrown in the child makes its run fail, and its output is what gets printed.
    if (!Checked.Succeeded()) {
        std::printf("  rebuild wrote a WRONG table: %s\n", Checked.Output.c_str());
        return 0;
    }
    // The child's only output on success is the summed length as decimal text.
    return std::stoll(Checked.Output);
}

} // namespace ZandorvikBench
