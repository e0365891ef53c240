#include "Expectations.h"
#include "Failures.h"
#include "RebuildCommand.h"
#include "TableCheck.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

const int F = 28;
const int I = 56;

// A .tbl as a writer of any zlib level could have made it.
TBytes TableOf(const TBytes& Packed, int Level = 1)
{
    uLongf Length = compressBound(static_cast<uLong>(Packed.size()));
    TBytes Stream(Length);
    EXPECT_EQ(compress2(Stream.data(), &Length, Packed.data(), static_cast<uLong>(Packed.size()), Level), Z_OK);
    Stream.resize(Length);
    return Concat(
        {Int32LE(static_cast<std::int32_t>(Stream.size())), Int32LE(static_cast<std::int32_t>(Packed.size())), Stream});
}

TBytes RebuiltTable(const TTempDir& Dir, const TBytes& Container)
{
    WriteFile(Dir / "scratch.fmb", Container);
    TRecordingBox Box;
    EXPECT_EQ(RebuildTable(Dir / "scratch.fmb", Box), TRebuildOutcome::Succeeded);
    return ReadFile(Dir / "scratch.tbl");
}

const TBytes Fmb = Container("FMB ", Concat({Entry(F, Text("first"), 1), Entry(F, Filler(700, 3), 2)}), 2);
const TBytes FmbPacked = Packed(2, {Entry(F, Text("first"), 1), Entry(F, Filler(700, 3), 2)});

struct TTableCase {
    std::string Name;
    // The .tbl beside map.fmb (which holds Fmb), from the packed table of Fmb.
    std::function<TBytes()> Table;
    TCheckOutcome Expected;
};

std::ostream& operator<<(std::ostream& Out, const TTableCase& Case)
{
    return Out << Case.Name;
}

TBytes WithByte(TBytes Bytes, std::size_t At, unsigned char Value)
{
    Bytes.at(At) = Value;
    return Bytes;
}

TBytes WithLengths(const TBytes& Table, std::int32_t Compressed, std::int32_t PackedLength)
{
    return Concat({Int32LE(Compressed), Int32LE(PackedLength), TBytes(Table.begin() + 8, Table.end())});
}

std::vector<TTableCase> TableCases()
{
    const TBytes Good = TableOf(FmbPacked);
    const auto Size = [](const TBytes& Table) { return static_cast<std::int32_t>(Table.size() - 8); };
    const auto Other = [](TBytes Packed) { return TableOf(Packed); };
    TBytes Longer = FmbPacked;
    Longer.push_back(0);
    TBytes Shorter(FmbPacked.begin(), FmbPacked.end() - 1);
    return {
        {"Rebuilt", [] { return TableOf(FmbPacked); }, TCheckOutcome::UpToDate},
        {"AnyZlibLevel", [] { return TableOf(FmbPacked, 9); }, TCheckOutcome::UpToDate},
        {"OneDataByteOther", [=] { return Other(WithByte(FmbPacked, 500, 0x42)); }, TCheckOutcome::Differs},
        {"CountOther", [=] { return Other(WithByte(FmbPacked, 0, 3)); }, TCheckOutcome::Differs},
        {"BodyLonger", [=] { return Other(Longer); }, TCheckOutcome::Differs},
        {"BodyShorter", [=] { return Other(Shorter); }, TCheckOutcome::Differs},
        {"EmptyFile", [] { return TBytes(); }, TCheckOutcome::TableDamaged},
        {"HeaderCutShort", [=] { return TBytes(Good.begin(), Good.begin() + 7); }, TCheckOutcome::TableDamaged},
        {"HeaderAlone",
         [] {
             return Concat({Int32LE(0), Int32LE(0)});
         },
         TCheckOutcome::TableDamaged},
        {"CompressedLengthTooLarge",
         [=] { return WithLengths(Good, Size(Good) + 1, static_cast<std::int32_t>(FmbPacked.size())); },
         TCheckOutcome::TableDamaged},
        {"CompressedLengthTooSmall",
         [=] { return WithLengths(Good, Size(Good) - 1, static_cast<std::int32_t>(FmbPacked.size())); },
         TCheckOutcome::TableDamaged},
        {"PackedLengthOther", [=] { return WithLengths(Good, Size(Good), Size(Good)); }, TCheckOutcome::TableDamaged},
        {"StreamCutShort",
         [=] {
             const TBytes Cut(Good.begin(), Good.end() - 5);
             return WithLengths(Cut, Size(Cut), static_cast<std::int32_t>(FmbPacked.size()));
         },
         TCheckOutcome::TableDamaged},
        {"BytesAfterTheStream",
         [=] {
             const TBytes Trailed = Concat({Good, Text("xy")});
             return WithLengths(Trailed, Size(Trailed), static_cast<std::int32_t>(FmbPacked.size()));
         },
         TCheckOutcome::TableDamaged},
        {"AdlerWrong", [=] { return WithByte(Good, Good.size() - 1, Good.back() ^ 1); }, TCheckOutcome::TableDamaged},
        {"NotZlib", [=] { return WithByte(Good, 8, 0x12); }, TCheckOutcome::TableDamaged},
    };
}

class TableCheckTest : public ::testing::TestWithParam<TTableCase> {};

TEST_P(TableCheckTest, ComparesTheTableWithTheContainerAndWritesNothing)
{
    TTempDir Dir;
    WriteFile(Dir / "map.fmb", Fmb);
    const TBytes Table = GetParam().Table();
    WriteFile(Dir / "map.tbl", Table);
    EXPECT_EQ(CheckTable(Dir / "map.fmb"), GetParam().Expected);
    EXPECT_EQ(ReadFile(Dir / "map.tbl"), Table);
    EXPECT_EQ(ReadFile(Dir / "map.fmb"), Fmb);
    EXPECT_TRUE(HeldByNobody(Dir / "map.tbl"));
    EXPECT_TRUE(HeldByNobody(Dir / "map.fmb"));
}

INSTANTIATE_TEST_SUITE_P(Tables, TableCheckTest, ::testing::ValuesIn(TableCases()),
                         [](const auto& Info) { return Info.param.Name; });

TEST(TableCheck, ATableJustRebuiltIsUpToDateAndAChangedContainerIsNot)
{
    TTempDir Dir;
    const TBytes Imd = Container("IMD ", Repeat(Entry(I, Filler(5000, 9), 4), 3), 3);
    WriteFile(Dir / "a.imd", Imd);
    TRecordingBox Box;
    ASSERT_EQ(RebuildTable(Dir / "a.imd", Box), TRebuildOutcome::Succeeded);
    EXPECT_EQ(CheckTable(Dir / "a.imd"), TCheckOutcome::UpToDate);
    // The container's other kind shares the table, but not its packed form.
    WriteFile(Dir / "a.fmb", Container("FMB ", Repeat(Entry(F, Filler(5000, 9), 4), 3), 3));
    EXPECT_EQ(CheckTable(Dir / "a.fmb"), TCheckOutcome::Differs);
    WriteFile(Dir / "a.imd", WithByte(Imd, Imd.size() - 100, 0));
    EXPECT_EQ(CheckTable(Dir / "a.imd"), TCheckOutcome::Differs);
}

TEST(TableCheck, ALargeTableIsComparedToItsLastByte)
{
    TTempDir Dir;
    // Several mebibytes, so that both sides come in many pieces.
    TBytes Data(6 << 20);
    for (std::size_t At = 0; At < Data.size(); ++At)
        Data[At] = static_cast<unsigned char>((At * 2654435761u) >> 13);
    const TBytes Big = Container("FMB ", Entry(F, Data, 5), 1);
    const TBytes Table = RebuiltTable(Dir, Big);
    WriteFile(Dir / "big.fmb", Big);
    WriteFile(Dir / "big.tbl", Table);
    EXPECT_EQ(CheckTable(Dir / "big.fmb"), TCheckOutcome::UpToDate);
    WriteFile(Dir / "big.fmb", WithByte(Big, Big.size() - 5, static_cast<unsigned char>(Big[Big.size() - 5] ^ 0x80)));
    EXPECT_EQ(CheckTable(Dir / "big.fmb"), TCheckOutcome::Differs);
}

TEST(TableCheck, TheContainersOwnOutcomesAndFailuresAreTheRebuilds)
{
    TTempDir Dir;
    EXPECT_EQ(CheckTable(Dir / "missing.fmb"), TCheckOutcome::FileMissing);
    EXPECT_EQ(CheckTable(Dir.Path()), TCheckOutcome::FileMissing);
    WriteFile(Dir / "lower.imd", Text("imd \1\0\0\0"));
    EXPECT_EQ(CheckTable(Dir / "lower.imd"), TCheckOutcome::NotAvailable);
    WriteFile(Dir / "alone.fmb", Fmb);
    EXPECT_EQ(CheckTable(Dir / "alone.fmb"), TCheckOutcome::NoTable);
    EXPECT_FALSE(PathExists(Dir / "alone.tbl"));

    // A container that would fail its rebuild fails its check, whatever its table.
    const TBytes Truncated = Container("FMB ", Entry(F, Text("one"), 1), 2);
    WriteFile(Dir / "cut.fmb", Truncated);
    for (const TBytes& Table : {TBytes(), TableOf(FmbPacked), Text("damaged table")}) {
        if (!Table.empty())
            WriteFile(Dir / "cut.tbl", Table);
        EXPECT_THROW_MSG(CheckTable(Dir / "cut.fmb"), EReadError, "Stream read error");
        EXPECT_TRUE(HeldByNobody(Dir / "cut.fmb"));
    }

    // A count that repeats one entry past the cap ends as its rebuild does.
    WriteFile(Dir / "hostile.imd", Container("IMD ", EntryWithRecordLength(I, 0, Filler(1000), 1), 0x7FFFFFFF));
    TRecordingBox Box;
    EXPECT_THROW_MSG(RebuildTable(Dir / "hostile.imd", Box), EOutOfMemory,
                     "Out of memory while expanding memory stream");
    EXPECT_THROW_MSG(CheckTable(Dir / "hostile.imd"), EOutOfMemory, "Out of memory while expanding memory stream");
}

TEST(TableCheck, OutcomesHaveTheirLines)
{
    EXPECT_STREQ(CheckOutcomeText(TCheckOutcome::UpToDate), "up to date");
    EXPECT_STREQ(CheckOutcomeText(TCheckOutcome::Differs), "differs from its container");
    EXPECT_STREQ(CheckOutcomeText(TCheckOutcome::NoTable), "no table");
    EXPECT_STREQ(CheckOutcomeText(TCheckOutcome::TableDamaged), "table is damaged");
    EXPECT_STREQ(CheckOutcomeText(TCheckOutcome::FileMissing), "File Not Exists!");
    EXPECT_STREQ(CheckOutcomeText(TCheckOutcome::NotAvailable), "This file is not available!");
}

class TStopAtOnce : public TRebuildObserver {
public:
    bool Progress(const TRebuildProgress&) override { return false; }
};

TEST(TableCheck, AnObserverCanStopIt)
{
    TTempDir Dir;
    WriteFile(Dir / "map.fmb", Fmb);
    WriteFile(Dir / "map.tbl", TableOf(FmbPacked));
    TStopAtOnce Stop;
    EXPECT_EQ(CheckTable(Dir / "map.fmb", &Stop), TCheckOutcome::Cancelled);
    EXPECT_TRUE(HeldByNobody(Dir / "map.tbl"));
}

} // namespace
