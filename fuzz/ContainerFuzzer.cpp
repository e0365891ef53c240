// libFuzzer target: arbitrary bytes as a container in memory, through
// recognition and the walk as the rebuild command runs them, into a sink that
// compares the packed table with a plain walk over the same bytes. The
// failures a malformed container is expected to end with are checked; anything
// else escapes and is a finding.
#include "ContainerKind.h"
#include "Failures.h"
#include "MemoryStream.h"
#include "PackEntries.h"
#include "PackedBudget.h"
#include "Require.h"

#include "Containers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

using namespace Zandorvik;

// Takes the packed table and compares it, byte by byte, with the one
// expected; keeps nothing else, so that the walk's own memory is all there is.
class TComparingSink : public TStream {
public:
    explicit TComparingSink(const ZandorvikTest::TBytes& Expected) : FExpected(Expected) {}

    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void* Buffer, std::size_t Count) override
    {
        const auto* Bytes = static_cast<const unsigned char*>(Buffer);
        if (FPosition < FExpected.size() && FSame) {
            const std::size_t Compared = std::min(Count, FExpected.size() - FPosition);
            FSame = std::memcmp(Bytes, FExpected.data() + FPosition, Compared) == 0;
        }
        FPosition += Count;
        return Count;
    }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override
    {
        // The walk only asks where it is.
        REQUIRE(Offset == 0 && Origin == TSeekOrigin::Current);
        return static_cast<std::int64_t>(FPosition);
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(FPosition); }

    std::size_t Written() const { return FPosition; }
    // Whether what was written agrees with the expected table as far as both go.
    bool Agrees() const { return FSame; }

private:
    const ZandorvikTest::TBytes& FExpected;
    std::size_t FPosition = 0;
    bool FSame = true;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TMemoryStream Container;
    Container.WriteBuffer(Data, Size);
    Container.Seek(0, TSeekOrigin::Beginning);

    // Recognition reads the magic through the stream, as the command does.
    unsigned char Magic[4] = {};
    const std::optional<TContainerKind> Kind = RecognizeKind(Magic, Container.Read(Magic, sizeof Magic));
    const bool Imd = Size >= 4 && std::memcmp(Data, "IMD ", 4) == 0;
    const bool Fmb = Size >= 4 && std::memcmp(Data, "FMB ", 4) == 0;
    REQUIRE(Kind.has_value() == (Imd || Fmb));
    if (!Kind)
        return 0;
    REQUIRE(Kind->HeaderLength == (Imd ? 56 : 28));

    const ZandorvikTest::TPlainWalk Expected =
        ZandorvikTest::WalkPlainly(Data, Size, Kind->HeaderLength, TPackedBudget::Bytes);
    TComparingSink Packed(Expected.Table);
    TPackedBudget Budget;
    enum { Walked, OutsideFile, Cancelled } End = Walked;
    try {
        PackEntries(Container, *Kind, Packed, &Budget);
    } catch (const EReadError&) {
        End = OutsideFile;
    } catch (const ECancelled&) {
        End = Cancelled;
    }

    REQUIRE(Packed.Agrees());
    switch (Expected.End) {
    case ZandorvikTest::TPlainWalk::Complete:
        REQUIRE(End == Walked && Packed.Written() == Expected.Table.size());
        break;
    case ZandorvikTest::TPlainWalk::OutsideFile:
        REQUIRE(End == OutsideFile && Packed.Written() >= Expected.Table.size());
        break;
    case ZandorvikTest::TPlainWalk::PastLimit:
        // The budget is looked at every few entries: the walk may meet an
        // entry outside the file before it is cancelled.
        REQUIRE(End == Cancelled || End == OutsideFile);
        break;
    }
    return 0;
}
