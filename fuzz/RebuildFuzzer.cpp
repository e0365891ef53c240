// libFuzzer target: arbitrary bytes as a container file on disk, through the
// whole rebuild command and the real file layer, with the core's own caps.
// Before each run the folder holds the container and a previous .tbl; after
// it, a success must have written the plain walk's table compressed at level
// 1, anything else must have left the previous .tbl byte for byte, and
// nothing else may be left in the folder.
//
// With ZANDORVIK_FUZZ_ALLOCATION_FAILURE=1 the first input byte picks which
// allocation of the run fails, and the rest is the container; the run must
// then end as usual or out of memory, the folder as above.
//
// With ZANDORVIK_FUZZ_LARGE=1 the container (after that byte) is made large:
// the bytes between its magic and its count are repeated until the file
// passes 8 MiB, from where the rebuild compresses on every processor with
// the exact deflate, and its count is multiplied as often, so that a chain
// that held in the small container holds through the large one.
#include "ContainerKind.h"
#include "FailingAllocation.h"
#include "Failures.h"
#include "PackedBudget.h"
#include "Processors.h"
#include "RebuildCommand.h"
#include "Require.h"

#include "Containers.h"
#include "DeflateStreams.h"
#include "Files.h"
#include "RecordingBox.h"
#include "TableFiles.h"
#include "TempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Zandorvik;
using namespace ZandorvikTest;

// PastCap: the packed table would pass the 2 GiB cap, which the walk can tell
// at once from a repeating chain, long before the budget would cancel it.
enum class TEnd { Outcome, ReadFailure, OutOfMemory, PastCap };

struct TRun {
    TEnd End = TEnd::Outcome;
    std::optional<TRebuildOutcome> Outcome;
};

// Past the size from which the exact deflate runs.
constexpr std::size_t LargeSize = (8 << 20) + (64 << 10);

TBytes Enlarged(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 8)
        return TBytes(Data, Data + Size);
    const std::size_t Body = Size - 8;
    const std::size_t Times = Body == 0 ? 1 : LargeSize / Body + 1;
    TBytes Large(Data, Data + 4);
    Large.reserve(8 + Times * Body);
    for (std::size_t Time = 0; Time < Times; ++Time)
        Large.insert(Large.end(), Data + 4, Data + 4 + Body);
    const std::uint8_t* const Count = Data + Size - 4;
    const std::uint32_t Larger =
        (Count[0] | std::uint32_t(Count[1]) << 8 | std::uint32_t(Count[2]) << 16 | std::uint32_t(Count[3]) << 24) *
        static_cast<std::uint32_t>(Times);
    for (int Shift = 0; Shift < 32; Shift += 8)
        Large.push_back(static_cast<unsigned char>(Larger >> Shift));
    return Large;
}

TRun Rebuild(const std::string& Path, TRecordingBox& Box, bool& AllocationFailed, std::optional<std::uint32_t> Fail,
             std::int64_t Limit)
{
    TPackedBudget Budget(Limit);
    TRun Run;
    std::optional<TFailingAllocation> Failing;
    try {
        if (Fail)
            Failing.emplace(*Fail);
        Run.Outcome = RebuildTable(Path, Box, UsableProcessors(), &Budget);
    } catch (const EReadError&) {
        Run.End = TEnd::ReadFailure;
    } catch (const EOutOfMemory& Failure) {
        const bool Cap = std::strcmp(Failure.what(), MemoryStreamExpandMessage) == 0;
        REQUIRE(Cap || std::strcmp(Failure.what(), "Out of memory") == 0);
        Run.End = Cap ? TEnd::PastCap : TEnd::OutOfMemory;
    } catch (const std::bad_alloc&) {
        // Not every allocation of the command turns into its "Out of memory"
        // failure yet; what counts here is that the files stay as they were.
        Run.End = TEnd::OutOfMemory;
    }
    AllocationFailed = Failing && Failing->Failed();
    return Run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static const bool FailingMode = TFailingAllocation::Enabled();
    static const bool LargeMode = [] {
        const char* Mode = std::getenv("ZANDORVIK_FUZZ_LARGE");
        return Mode && std::strcmp(Mode, "1") == 0;
    }();
    static const std::int64_t Limit = LargeMode ? TPackedBudget::LargeBytes : TPackedBudget::Bytes;
    static const TTempDir Dir;
    static const std::string Path = Dir / "input.imd";
    static const std::string TablePath = Dir / "input.tbl";
    static const TBytes Previous = Text("a previous table that must survive any failure");

    std::optional<std::uint32_t> Fail;
    if (FailingMode) {
        if (Size == 0)
            return 0;
        Fail = Data[0];
        ++Data;
        --Size;
    }
    TBytes Large;
    if (LargeMode) {
        Large = Enlarged(Data, Size);
        Data = Large.data();
        Size = Large.size();
    }
    WriteFile(Path, TBytes(Data, Data + Size));
    WriteFile(TablePath, Previous);

    TRecordingBox Box;
    bool AllocationFailed = false;
    const TRun Run = Rebuild(Path, Box, AllocationFailed, Fail, Limit);
    REQUIRE(Run.End != TEnd::OutOfMemory || AllocationFailed);
    REQUIRE(Dir.Names() == (std::vector<std::string>{"input.imd", "input.tbl"}));
    REQUIRE(HeldByNobody(Path) && HeldByNobody(TablePath));
    REQUIRE(ReadFile(Path) == TBytes(Data, Data + Size));

    const bool Imd = Size >= 4 && std::memcmp(Data, "IMD ", 4) == 0;
    const bool Fmb = Size >= 4 && std::memcmp(Data, "FMB ", 4) == 0;
    const bool Succeeded = Run.Outcome == TRebuildOutcome::Succeeded;
    REQUIRE(Run.Outcome != TRebuildOutcome::FileMissing);
    // A failing allocation may hit the box itself, as it copies its text.
    if (Run.End == TEnd::OutOfMemory)
        REQUIRE(Box.Shown <= 1);
    else
        REQUIRE(Box.Shown == (Run.Outcome && Run.Outcome != TRebuildOutcome::Cancelled ? 1 : 0));
    if (!Succeeded)
        REQUIRE(ReadFile(TablePath) == Previous);
    if (!Imd && !Fmb) {
        REQUIRE(Run.Outcome == TRebuildOutcome::NotAvailable || Run.End == TEnd::OutOfMemory);
        return 0;
    }
    REQUIRE(Run.Outcome != TRebuildOutcome::NotAvailable);

    const TPlainWalk Expected = WalkPlainly(Data, Size, Imd ? 56 : 28, Limit);
    if (Run.End == TEnd::OutOfMemory)
        return 0;
    switch (Expected.End) {
    case TPlainWalk::Complete: {
        REQUIRE(Succeeded && Box.Text == "Succeed!");
        const TTableFile Table = SplitTableFile(ReadFile(TablePath));
        // zlib's header for the fastest level, then the table.
        REQUIRE(Table.Stream.size() >= 2 && Table.Stream[0] == 0x78 && Table.Stream[1] == 0x01);
        REQUIRE(ReadTableFile(TablePath) == Expected.Table);
        // Whichever engine wrote it, its bytes are zlib's own.
        if (LargeMode)
            REQUIRE(Table.Stream == ZlibDeflate(Expected.Table));
        break;
    }
    case TPlainWalk::OutsideFile:
        REQUIRE(Run.End == TEnd::ReadFailure);
        break;
    case TPlainWalk::PastLimit:
        REQUIRE(Run.Outcome == TRebuildOutcome::Cancelled || Run.End == TEnd::ReadFailure || Run.End == TEnd::PastCap);
        break;
    }
    return 0;
}
