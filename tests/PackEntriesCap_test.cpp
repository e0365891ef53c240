// A walk whose entries repeat or overlap ends at once when its packed table
// would meet the cap, with the very failure a walk that copied every byte
// would meet, and at the same entry.
#include "Expectations.h"
#include "Failures.h"
#include "FileStream.h"
#include "MemoryStream.h"
#include "PackEntries.h"
#include "TableLength.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

// Takes what the walk writes up to a cap, keeping only its count and a
// checksum.
class TCappedSink : public TStream {
public:
    explicit TCappedSink(std::int64_t Cap) : FCap(Cap) {}

    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void* Buffer, std::size_t Count) override
    {
        if (static_cast<std::int64_t>(Count) > FCap - FTaken)
            throw EOutOfMemory(MemoryStreamExpandMessage);
        FSum = adler32(FSum, static_cast<const Bytef*>(Buffer), static_cast<uInt>(Count));
        FTaken += static_cast<std::int64_t>(Count);
        return Count;
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return FTaken; }
    std::int64_t Size() override { return FTaken; }

    std::string Result() const { return std::to_string(FTaken) + " bytes, sum " + std::to_string(FSum); }
    std::int64_t Taken() const { return FTaken; }

private:
    std::int64_t FCap;
    std::int64_t FTaken = 0;
    uLong FSum = adler32(0, nullptr, 0);
};

// How a walk ends: its failure, or what it wrote. A plain walk never looks
// ahead and copies every byte up to the failure.
template <class TSource>
std::string WalkEnd(TSource& Source, std::int64_t Cap, bool Plain)
{
    TCappedSink Sink(Cap);
    try {
        PackEntries(Source, FmbKind, Sink, nullptr, Plain ? std::nullopt : std::optional<TLookAhead>(TLookAhead{Cap}));
    } catch (const EFailure& Failure) {
        return Failure.what();
    }
    return Sink.Result();
}

// Count entries one header apart, each reading on to the end of the file,
// then one whose data could never fit, before Tail bytes: a walk that copies
// every byte packs nearly Count times the file before its read falls short.
TBytes ReadingToTheEnd(int Count, std::size_t Tail)
{
    const auto Size = static_cast<std::int32_t>(4 + (Count + 1) * F + Tail + 4);
    TBytes Body;
    for (int Index = 0; Index < Count; ++Index) {
        const TBytes One = Header(F, F, Size - (4 + Index * F) - F, static_cast<unsigned char>(Index));
        Body.insert(Body.end(), One.begin(), One.end());
    }
    return Container("FMB ", Concat({Body, Header(F, F, 0x7FFFFFFF, 1), Filler(Tail)}), Count + 1);
}

struct THostileCase {
    const char* Name;
    TBytes Container;
};

std::vector<THostileCase> HostileCases()
{
    const TBytes Data = Filler(3000, 0x42);
    const TBytes Repeat = EntryWithRecordLength(F, 0, Data, 1);
    const TBytes Back = EntryWithRecordLength(F, -static_cast<std::int32_t>(F + 3000), Text("b"), 2);
    const TBytes Forward = EntryWithRecordLength(F, F + 3000, Data, 3);
    const TBytes Overlap = EntryWithRecordLength(F, 10, Data, 4);
    // Data that runs past the end of the file, repeated.
    const TBytes PastEnd = Concat({Header(F, 0, 5000, 5), Data});
    const TBytes Negative = Concat({Header(F, 0, -1, 6)});
    return {
        {"RepeatedEntry", Container("FMB ", Repeat, 0x7FFFFFFF)},
        {"RepeatedFewTimes", Container("FMB ", Repeat, 7)},
        {"LoopOfTwo", Container("FMB ", Concat({Forward, Back}), 0x7FFFFFFF)},
        {"LoopOfTwoFewTimes", Container("FMB ", Concat({Forward, Back}), 9)},
        // Into a round of three entries, the last leading back to the second.
        {"LoopOfThreeAfterALeadIn",
         Container("FMB ", Concat({Forward, Forward, Forward, EntryWithRecordLength(F, -2 * (F + 3000), Text("c"), 7)}),
                   0x7FFFFFFF)},
        {"OverlapsRunOffTheEnd", Container("FMB ", Concat({Overlap, Filler(50)}), 400)},
        {"RepeatThenDataPastTheEnd", Container("FMB ", Concat({Forward, Forward, PastEnd}), 3)},
        {"DataPastTheEndRepeated", Container("FMB ", PastEnd, 0x7FFFFFFF)},
        {"NegativeAfterRepeats", Container("FMB ", Concat({Forward, Back, Negative}), 1000)},
        {"DataPastTheEndAfterOverlaps", ReadingToTheEnd(20, 3000)},
    };
}

class PackEntriesCapTest : public ::testing::TestWithParam<THostileCase> {};

} // namespace

TEST_P(PackEntriesCapTest, EndsAsAWalkThatCopiesEveryByteWould)
{
    TTempDir Dir;
    const TBytes& Bytes = GetParam().Container;
    WriteFile(Dir / "c.fmb", Bytes);
    for (const std::int64_t Cap : {3050, 6064, 6065, 9099, 9100, 20000, 30031, 1 << 20}) {
        for (const bool FromFile : {true, false}) {
            std::string Plain;
            std::string Early;
            if (FromFile) {
                TFileStream PlainSource(SystemFiles().OpenForReading(Dir / "c.fmb"));
                TFileStream Source(SystemFiles().OpenForReading(Dir / "c.fmb"));
                Plain = WalkEnd(PlainSource, Cap, true);
                Early = WalkEnd(Source, Cap, false);
            } else {
                TMemoryStream PlainSource;
                TMemoryStream Source;
                PlainSource.WriteBuffer(Bytes.data(), Bytes.size());
                Source.WriteBuffer(Bytes.data(), Bytes.size());
                Plain = WalkEnd(PlainSource, Cap, true);
                Early = WalkEnd(Source, Cap, false);
            }
            EXPECT_EQ(Early, Plain) << "cap " << Cap << (FromFile ? ", from a file" : ", from memory");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, PackEntriesCapTest, ::testing::ValuesIn(HostileCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PackEntriesCap, AHostileCountEndsBeforeTheWalkCopiesMoreThanItsContainerHolds)
{
    TTempDir Dir;
    const TBytes Bytes = Container("FMB ", EntryWithRecordLength(F, 0, Filler(100000, 7), 1), 0x7FFFFFFF);
    WriteFile(Dir / "c.fmb", Bytes);
    TFileStream Source(SystemFiles().OpenForReading(Dir / "c.fmb"));
    TCappedSink Sink(MaxTableLength);
    EXPECT_THROW_MSG(PackEntries(Source, FmbKind, Sink, nullptr, TLookAhead{MaxTableLength}), EOutOfMemory,
                     "Out of memory while expanding memory stream");
    EXPECT_LE(Sink.Taken(), static_cast<std::int64_t>(2 * Bytes.size()));
}

TEST(PackEntriesCap, AReadThatMustFallShortEndsTheWalkBeforeItCopiesGigabytes)
{
    TTempDir Dir;
    // A mebibyte whose walk would pack nearly 2 GiB, just under the cap.
    const TBytes Bytes = ReadingToTheEnd(2040, (1 << 20) - 8 - 2041 * F);
    ASSERT_EQ(Bytes.size(), 1u << 20);
    WriteFile(Dir / "c.fmb", Bytes);
    TFileStream Source(SystemFiles().OpenForReading(Dir / "c.fmb"));
    TCappedSink Sink(MaxTableLength);
    EXPECT_THROW_MSG(PackEntries(Source, FmbKind, Sink, nullptr, TLookAhead{MaxTableLength}), EReadError,
                     "Stream read error");
    EXPECT_LE(Sink.Taken(), static_cast<std::int64_t>(2 * Bytes.size()));
}
