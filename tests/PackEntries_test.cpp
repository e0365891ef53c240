/*
 * Checks PackEntries, which walks a container's chain of entries from just after its 4-byte magic,
 * stepping each time by the entry's record length. Into a packed table it writes the count read
 * from the container's last 4 bytes, then the header and data of each entry it visits. The first
 * suite compares the packed bytes, or the failure message, for each layout. The second checks the
 * TWalkProblem, entry, offset and file size a failure carries, and the sentence DescribeWalkPlace
 * makes of them. The last tests cover a table that cannot grow and every truncation of a sample
 * container, watched through a TRebuildObserver.
 */
#include "Failures.h"
#include "LittleEndian.h"
#include "MemoryStream.h"
#include "PackEntries.h"
#include "TableLength.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

// One walk and its outcome. If Failure is empty, the walk must succeed and pack exactly Expected.
// Otherwise it must throw with that message, and Expected goes unused.
struct TWalkCase {
    std::string Name;
    TBytes Container;
    TBytes Expected;     // the packed table, when the walk succeeds
    std::string Failure; // the failure's message otherwise
};

std::ostream& operator<<(std::ostream& Out, const TWalkCase& Case)
{
    return Out << Case.Name;
}

std::vector<TWalkCase> WalkCases()
{
    // An FMB header is 28 bytes (F) and an IMD one 56 (I). So A is 33 bytes, C is 128 and Imd100
    // is 156, as the Adds128 and Adds156 case names state.
    const TBytes A = Entry(F, Text("hello"), 0x10);
    const TBytes Empty = Entry(F, {}, 0x20);
    const TBytes C = Entry(F, Filler(100, 0x5A), 0x30);
    const TBytes Imd100 = Entry(I, Filler(100, 0x5A), 0x40);
    const TBytes Repeated = EntryWithRecordLength(F, 0, Text("abc"), 0x50);
    const TBytes Inner = Entry(F, Text("xyz"), 0x60);
    const TBytes Outer = EntryWithRecordLength(F, F, Inner, 0x70); // the next entry lies in its data
    // A sits at offset 4 and Back at 37. Back's record length of -33 leads back to 4, so the chain
    // alternates A, Back, A, Back.
    const TBytes Back = EntryWithRecordLength(F, -static_cast<std::int32_t>(A.size()), Text("b"), 0x80);
    // From offset 4, a step of -100 would land before the magic, so the walk stays on this entry.
    const TBytes BeforeStart = EntryWithRecordLength(F, -100, Text("q"), 0x90);
    // A record length 10 bytes past its own 33 steps over the 10 filler bytes that GapsAreSkipped
    // places after it, landing at offset 47.
    const TBytes Gapped = EntryWithRecordLength(F, static_cast<std::int32_t>(A.size()) + 10, Text("hello"), 0x10);
    // It declares 10 data bytes but only 6 follow, so its data takes in the 4 count bytes. Its
    // record length of 1000 is never followed, because it is the last entry.
    const TBytes IntoCount = Concat({Header(F, 1000, 10, 0xA0), Text("sixsix")});
    // Every failing walk in this suite ends with this one message. Where and why it failed is
    // checked in PlaceCases.
    const std::string ReadError = "Stream read error";

    // In CountNegativeShortOfAHeader, 27 bytes lie between magic and count, one short of a header,
    // so its -5 stands and the table is that count alone. With 28 bytes a header could lie there,
    // and the walk fails. The 7-byte container's count is the magic's trailing space plus 0, 0,
    // 0x80, which reads as negative. EntryStartingAtTheEnd steps 37 from offset 4 to 41, the very
    // end of its 41-byte file, so no header can be read there.
    return {
        {"FmbChain", Container("FMB ", Concat({A, Empty, C}), 3), Packed(3, {A, Empty, C}), ""},
        {"FmbEntryOfHundredAdds128", Container("FMB ", C, 1), Packed(1, {C}), ""},
        {"ImdEntryOfHundredAdds156", Container("IMD ", Imd100, 1), Packed(1, {Imd100}), ""},
        {"CountZero", Container("FMB ", A, 0), Int32LE(0), ""},
        // A negative count stands only where no entry's header could lie
        // between the magic and the count.
        {"CountNegative", Container("IMD ", Imd100, -5), {}, ReadError},
        {"CountNegativeWithAHeadersRoomExactly", Container("FMB ", Filler(F), -5), {}, ReadError},
        {"CountNegativeShortOfAHeader", Container("FMB ", Filler(F - 1), -5), Int32LE(-5), ""},
        {"ImdCountNegativeShortOfAHeader", Container("IMD ", Filler(I - 1), -1), Int32LE(-1), ""},
        {"CountNegativeInEightBytes", Container("IMD ", {}, -1), Int32LE(-1), ""},
        {"CountOverlapsMagicInSevenBytes", Concat({Text("FMB "), {0, 0, 0x80}}), {0x20, 0, 0, 0x80}, ""},
        {"CountOverlapsMagicInFiveBytes", Concat({Text("FMB "), {0}}), {}, ReadError},
        {"MagicAlone", Text("IMD "), {}, ReadError},
        {"RecordLengthZeroRepeatsTheEntry", Container("FMB ", Repeated, 3), Packed(3, {Repeated, Repeated, Repeated}),
         ""},
        {"GapsAreSkipped", Container("FMB ", Concat({Gapped, Filler(10), A, Filler(7)}), 2), Packed(2, {Gapped, A}),
         ""},
        {"GapBytesDoNotMatter", Container("FMB ", Concat({Gapped, Filler(10, 0x11), A, Filler(7, 0)}), 2),
         Packed(2, {Gapped, A}), ""},
        {"OverlapsAreCopiedOncePerEntry", Container("FMB ", Outer, 2), Packed(2, {Outer, Inner}), ""},
        {"NegativeRecordLengthGoesBack", Container("FMB ", Concat({A, Back}), 4), Packed(4, {A, Back, A, Back}), ""},
        {"RecordLengthBeforeTheStartStaysPut", Container("FMB ", BeforeStart, 3),
         Packed(3, {BeforeStart, BeforeStart, BeforeStart}), ""},
        {"DataMayRunIntoTheCount", Container("FMB ", IntoCount, 1), Packed(1, {IntoCount, Int32LE(1)}), ""},
        {"CountBeyondTheChain", Container("FMB ", A, 2), {}, ReadError},
        {"EntryStartingAtTheEnd",
         Container("FMB ", EntryWithRecordLength(F, F + 5 + 4, Text("hello"), 1), 2),
         {},
         ReadError},
        {"RecordLengthPastTheEnd", Container("FMB ", EntryWithRecordLength(F, 1000, {}, 1), 2), {}, ReadError},
        {"NegativeDataLength", Container("FMB ", Concat({Header(F, F, -1, 1), Filler(40)}), 1), {}, ReadError},
        {"DataPastTheEnd", Container("FMB ", Concat({Header(F, F + 50, 50, 1), Filler(10)}), 1), {}, ReadError},
        {"HeaderCutShort", Container("IMD ", Header(F, I, 0, 1), 1), {}, ReadError},
    };
}

class PackEntriesTest : public ::testing::TestWithParam<TWalkCase> {};

} // namespace

TEST_P(PackEntriesTest, FollowsTheChainExactly)
{
    const TWalkCase& Case = GetParam();
    TMemoryStream Container;
    Container.WriteBuffer(Case.Container.data(), Case.Container.size());
    // The kind comes from the magic, as it would for a real file. ASSERT stops a case whose bytes
    // name no kind.
    const auto Kind = RecognizeKind(Case.Container.data(), Case.Container.size());
    ASSERT_TRUE(Kind);

    TMemoryStream Packed;
    if (!Case.Failure.empty()) {
        // Only the message is compared here. Which entry broke, and where, is
        // PackEntriesPlaceTest's concern.
        EXPECT_THROW_MSG(PackEntries(Container, *Kind, Packed), EFailure, Case.Failure);
        return;
    }
    PackEntries(Container, *Kind, Packed);
    // The whole packed content must match, so any extra or missing byte, the count's included,
    // fails.
    EXPECT_EQ(TBytes(Packed.Memory(), Packed.Memory() + Packed.Size()), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(Walks, PackEntriesTest, ::testing::ValuesIn(WalkCases()),
                         [](const auto& Info) { return Info.param.Name; });

namespace {

// Entry counts from 1 and is 0 when the walk visits nothing. Offset is where that entry starts or
// would start, or, for NegativeCount, where the count lies. Detail is the whole sentence
// DescribeWalkPlace must give.
struct TPlaceCase {
    std::string Name;
    TBytes Container;
    TWalkProblem Problem;
    std::int64_t Entry;
    std::int64_t Offset;
    std::string Detail;
};

std::ostream& operator<<(std::ostream& Out, const TPlaceCase& Case)
{
    return Out << Case.Name;
}

std::vector<TPlaceCase> PlaceCases()
{
    // A is 33 bytes and B 128. In CountBeyondTheChain, entry 3 would start at 4 + 33 + 128 = 165,
    // and the count brings the file to 169.
    const TBytes A = Entry(F, Text("hello"), 0x10);
    const TBytes B = Entry(F, Filler(100, 0x5A), 0x30);
    // In CutInsideTheData, entry 1 is 56 + 20 = 76 bytes at offset 4, so entry 2 starts at 80 and
    // the file ends at 80 + 56 + 100 = 236. In the last case, each visit adds a 56-byte entry to a
    // table that opens with a 4-byte count. After 38347922 visits the table holds 4 + 38347922 ×
    // 56 = 2147483636 bytes, and one more visit would pass 2147483647, hence entry 38347923.
    return {
        {"CountBeyondTheChain", Container("FMB ", Concat({A, B}), 3), TWalkProblem::HeaderPastEnd, 3, 165,
         "Entry 3 of 3, at offset 165 (0xa5): its 28-byte header runs past the end of the 169-byte file; the "
         "entries before it follow one another, so the count (3) is more than the chain holds."},
        // A count more than the file could hold is no count: the container
        // was cut short.
        {"MagicAlone", Text("IMD "), TWalkProblem::HeaderPastEnd, 1, 4,
         "The container looks cut short, its last 4 bytes not being a count: 541347145 entries of a 56-byte header "
         "each would not fit in its 4 bytes. No entry is whole: the file ends at offset 4 (0x4), where entry 1 would "
         "start."},
        {"RecordLengthPastTheEnd", Container("FMB ", Concat({EntryWithRecordLength(F, 1000, {}, 1), A}), 2),
         TWalkProblem::HeaderPastEnd, 2, 1004,
         "Entry 2 of 2 would start at offset 1004 (0x3ec), past the end of the 69-byte file; entry 1's record "
         "length (1000) leads there."},
        {"HeaderCutShort", Container("IMD ", Header(F, I, 0, 1), 1), TWalkProblem::HeaderPastEnd, 1, 4,
         "The container looks cut short, its last 4 bytes not being a count: 1 entry of a 56-byte header would not "
         "fit in its 36 bytes. No entry is whole: the file ends at offset 36 (0x24), inside the header of entry 1, "
         "which starts at offset 4 (0x4)."},
        {"CutInsideTheData",
         Concat({Text("IMD "), Entry(I, Filler(20, 1), 1), Header(I, I + 300, 300, 2), Filler(100, 0x7F)}),
         TWalkProblem::DataPastEnd, 2, 80,
         "The container looks cut short, its last 4 bytes not being a count: 2139062143 entries of a 56-byte header "
         "each would not fit in its 236 bytes. Its last whole entry is entry 1, at offset 4 (0x4); the file ends at "
         "offset 236 (0xec), inside the data of entry 2, which starts at offset 80 (0x50)."},
        {"CutBetweenEntries", Concat({Text("FMB "), Entry(F, Filler(36, 0x41), 1)}), TWalkProblem::HeaderPastEnd, 2, 68,
         "The container looks cut short, its last 4 bytes not being a count: 1094795585 entries of a 28-byte header "
         "each would not fit in its 68 bytes. Its last whole entry is entry 1, at offset 4 (0x4); the file ends at "
         "offset 68 (0x44), where entry 2 would start."},
        {"RecordLengthPastTheEndOfACutFile", Concat({Text("FMB "), EntryWithRecordLength(F, 500, Filler(36, 0x41), 1)}),
         TWalkProblem::HeaderPastEnd, 2, 504,
         "The container looks cut short, its last 4 bytes not being a count: 1094795585 entries of a 28-byte header "
         "each would not fit in its 68 bytes. Its last whole entry is entry 1, at offset 4 (0x4); the file ends at "
         "offset 68 (0x44), before offset 504 (0x1f8), where entry 2 would start."},
        // A negative count where an entry could lie is no count either; the
        // walk visits nothing.
        {"NegativeCountWithAnEntryBeforeIt", Container("FMB ", Entry(F, Filler(10), 1), -1912602624),
         TWalkProblem::NegativeCount, 0, 42,
         "The count, at offset 42 (0x2a), is -1912602624, and a count cannot be negative: the container looks cut "
         "short, its last 4 bytes not being a count."},
        {"NegativeCountWithAHeadersRoom", Container("IMD ", Filler(I), -1), TWalkProblem::NegativeCount, 0, 60,
         "The count, at offset 60 (0x3c), is -1, and a count cannot be negative: the container looks cut short, its "
         "last 4 bytes not being a count."},
        {"NegativeDataLength", Container("FMB ", Concat({A, Header(F, F, -5, 1), Filler(40)}), 2),
         TWalkProblem::NegativeDataLength, 2, 37,
         "Entry 2 of 2, at offset 37 (0x25): its data length is negative (-5)."},
        {"DataPastTheEnd", Container("FMB ", Concat({Header(F, F + 50, 5000, 1), Filler(10)}), 1),
         TWalkProblem::DataPastEnd, 1, 4,
         "Entry 1 of 1, at offset 4 (0x4): its 5000 data bytes run past the end of the 46-byte file."},
        // The walk stays on an entry whose record length leads before the
        // start, as it does on one of record length 0: both repeat until
        // the table would pass the cap, which the walk tells at once.
        {"RecordLengthBeforeTheStartRepeatsTheEntry",
         Container("IMD ", EntryWithRecordLength(I, -10, {}, 1), 0x7FFFFFFF), TWalkProblem::PastCap, 38347923, 4,
         "Entry 38347923 of 2147483647, at offset 4 (0x4): the packed table, 2147483636 bytes by then, would pass "
         "2147483647 bytes, the largest table a .tbl can hold: the entries repeat or overlap."},
    };
}

class PackEntriesPlaceTest : public ::testing::TestWithParam<TPlaceCase> {};

} // namespace

TEST_P(PackEntriesPlaceTest, AFailureTellsWhichEntryBrokeAndWhere)
{
    const TPlaceCase& Case = GetParam();
    TMemoryStream Container;
    Container.WriteBuffer(Case.Container.data(), Case.Container.size());
    const auto Kind = RecognizeKind(Case.Container.data(), Case.Container.size());
    ASSERT_TRUE(Kind);
    TMemoryStream Packed;
    try {
        // The look-ahead is set to the largest table size, so a walk that would pass it fails at
        // once rather than writing that far. That is how the repeating case ends within the test.
        PackEntries(Container, *Kind, Packed, nullptr, TLookAhead{MaxTableLength});
        FAIL() << "the walk succeeded";
    } catch (const EFailure& Failure) {
        // Only a PastCap failure carries the memory-stream message. Every other problem in these
        // cases is reported as a read error.
        EXPECT_STREQ(Failure.what(),
                     Case.Problem == TWalkProblem::PastCap ? MemoryStreamExpandMessage : "Stream read error");
        ASSERT_TRUE(Failure.Place());
        EXPECT_EQ(Failure.Place()->Problem, Case.Problem);
        EXPECT_EQ(Failure.Place()->Entry, Case.Entry);
        EXPECT_EQ(Failure.Place()->Offset, Case.Offset);
        // FileSize must be the whole container's size, which the Detail sentences quote.
        EXPECT_EQ(Failure.Place()->FileSize, static_cast<std::int64_t>(Case.Container.size()));
        EXPECT_EQ(DescribeWalkPlace(*Failure.Place()), Case.Detail);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, PackEntriesPlaceTest, ::testing::ValuesIn(PlaceCases()),
                         [](const auto& Info) { return Info.param.Name; });

TEST(PackEntries, AHugeRepeatingCountEndsWhenThePackedTableCannotGrow)
{
    // Record length 0 keeps the walk on this one entry for up to 2147483647 visits.
    const TBytes Hostile = Container("IMD ", EntryWithRecordLength(I, 0, {}, 1), 0x7FFFFFFF);
    TMemoryStream Container;
    Container.WriteBuffer(Hostile.data(), Hostile.size());
    TMemoryStream Packed(1 << 20);
    // No TLookAhead is given, so the walk has no early end. The expected failure is the one raised
    // when Packed cannot grow.
    EXPECT_THROW_MSG(PackEntries(Container, ImdKind, Packed), EOutOfMemory,
                     "Out of memory while expanding memory stream");
}

namespace {

// What a walk that ended well calls for a warning about.
class TEndWatch : public TRebuildObserver {
public:
    bool Progress(const TRebuildProgress&) override { return true; }
    // Hands the kind's header length, the count and the container size to End before any visit.
    // End.Visited then sees each visited entry in walk order.
    void WalkStarted(const TContainerKind& Kind, std::int32_t Count, std::int64_t ContainerSize) override
    {
        End.Started(Kind.HeaderLength, Count, ContainerSize);
    }
    void EntryVisited(const TVisitedEntry& Entry) override { End.Visited(Entry); }
    TWalkEnd End;
};

} // namespace

// A copy that did not finish: whatever its last 4 bytes read as, the walk
// fails, or ends well with a warning; a negative count never packs an empty
// table.
TEST(PackEntries, EveryCutOfAGoodContainerFailsOrWarns)
{
    // The whole container must walk with no warning, so any warning below comes from a cut.
    const TBytes Whole = SmallGameContainer();
    TEndWatch Watch;
    {
        TMemoryStream Container;
        Container.WriteBuffer(Whole.data(), Whole.size());
        TMemoryStream Packed;
        PackEntries(Container, ImdKind, Packed, &Watch);
        EXPECT_EQ(Watch.End.Warning(), "") << "the whole container";
    }
    int Negative = 0;
    int Succeeded = 0;
    // Size 4 keeps just the magic, and the largest cut is one byte short of whole.
    for (std::size_t Size = 4; Size < Whole.size(); ++Size) {
        SCOPED_TRACE("cut at " + std::to_string(Size));
        TMemoryStream Container;
        Container.WriteBuffer(Whole.data(), Size);
        // These are the same 4 bytes the walk takes as its count, read here so the test can judge
        // beforehand whether that count can stand.
        const std::int32_t Count = ReadInt32LE(Whole.data() + Size - 4);
        TMemoryStream Packed;
        try {
            // The look-ahead makes a huge count end at the table cap instead of packing gigabytes.
            PackEntries(Container, ImdKind, Packed, &Watch, TLookAhead{MaxTableLength});
            EXPECT_NE(Watch.End.Warning(), "");
            // A walk that ends well on a cut must have read a count that CountCannotStand accepts,
            // given the cut's size and the 56-byte IMD header.
            EXPECT_FALSE(CountCannotStand(Count, static_cast<std::int64_t>(Size), I));
            ++Succeeded;
        } catch (const EReadError& Failure) {
            ASSERT_TRUE(Failure.Place());
            // A NegativeCount failure must occur exactly for the counts CountCannotStand rejects,
            // and every read failure must carry a Place.
            EXPECT_EQ(Failure.Place()->Problem == TWalkProblem::NegativeCount,
                      CountCannotStand(Count, static_cast<std::int64_t>(Size), I));
            Negative += Failure.Place()->Problem == TWalkProblem::NegativeCount;
        }
    }
    EXPECT_GT(Negative, 0) << "the fixture leaves negative counts in some cuts";
    EXPECT_GT(Succeeded, 0) << "and counts a walk can end well on in others";
}
