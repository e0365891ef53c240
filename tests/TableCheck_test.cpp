/*
 * Tests CheckTable, which compares a container's .tbl with the packed table a rebuild of that
 * container would produce, reading both files and writing neither, and returns a TCheckOutcome.
 * TableOf frames a packed table as a .tbl: two little-endian 32-bit lengths, then a zlib stream.
 * TableCases derives one well-formed table and many altered ones from a packed table, and the same
 * cases run on a small container and on one large enough to span several chunks. Later tests cover
 * the difference report, cancellation by an observer, a table that cannot be read to its end,
 * memory failures and a stream that inflates far past its header.
 */
#include "Expectations.h"
#include "Failures.h"
#include "FileAccess.h"
#include "Processors.h"
#include "RebuildCommand.h"
#include "TableCheck.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <utility>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {

// A .tbl as a writer of any zlib level could have made it.
TBytes TableOf(const TBytes& Packed, int Level = 1)
{
    // compressBound gives the largest stream zlib can produce for this input; compress2 then
    // lowers Length to the real size, and the buffer is trimmed to it.
    uLongf Length = compressBound(static_cast<uLong>(Packed.size()));
    TBytes Stream(Length);
    EXPECT_EQ(compress2(Stream.data(), &Length, Packed.data(), static_cast<uLong>(Packed.size()), Level), Z_OK);
    Stream.resize(Length);
    // The header is the stream's length, then the packed table's length. The damaged cases below
    // edit exactly these eight bytes.
    return Concat(
        {Int32LE(static_cast<std::int32_t>(Stream.size())), Int32LE(static_cast<std::int32_t>(Packed.size())), Stream});
}

// Returns the exact bytes a rebuild writes for Container, by rebuilding it as scratch.fmb in Dir
// and reading back scratch.tbl.
TBytes RebuiltTable(const TTempDir& Dir, const TBytes& Container)
{
    WriteFile(Dir / "scratch.fmb", Container);
    TRecordingBox Box;
    EXPECT_EQ(RebuildTable(Dir / "scratch.fmb", Box, UsableProcessors()), TRebuildOutcome::Succeeded);
    return ReadFile(Dir / "scratch.tbl");
}

// FmbPacked is the packed table that Fmb rebuilds to; the "Rebuilt" case depends on the two
// matching.
const TBytes Fmb = Container("FMB ", Concat({Entry(F, Text("first"), 1), Entry(F, Filler(700, 3), 2)}), 2);
const TBytes FmbPacked = Packed(2, {Entry(F, Text("first"), 1), Entry(F, Filler(700, 3), 2)});
// A table of several of the check's chunks, which are inflated ahead of the
// walk on a thread of their own.
const TBytes LargeFmb = Container(
    "FMB ", Concat({Entry(F, Text("first"), 1), Entry(F, Filler(700, 3), 2), Entry(F, Filler(1 << 20, 4), 3)}), 3);
const TBytes LargeFmbPacked =
    Packed(3, {Entry(F, Text("first"), 1), Entry(F, Filler(700, 3), 2), Entry(F, Filler(1 << 20, 4), 3)});

// Table is a function, so each test run builds its bytes afresh from the captured packed table.
struct TTableCase {
    std::string Name;
    // What map.fmb holds.
    TBytes Container;
    // The .tbl beside it, from its packed table.
    std::function<TBytes()> Table;
    TCheckOutcome Expected;
};

// Lets gtest print a failing case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& Out, const TTableCase& Case)
{
    return Out << Case.Name;
}

// Takes Bytes by value and returns the altered copy; at() throws if At is past the end.
TBytes WithByte(TBytes Bytes, std::size_t At, unsigned char Value)
{
    Bytes.at(At) = Value;
    return Bytes;
}

// Keeps everything after the first eight bytes and replaces both header lengths, so Table must be
// at least eight bytes long.
TBytes WithLengths(const TBytes& Table, std::int32_t Compressed, std::int32_t PackedLength)
{
    return Concat({Int32LE(Compressed), Int32LE(PackedLength), TBytes(Table.begin() + 8, Table.end())});
}

std::vector<TTableCase> TableCases(const TBytes& ContainerBytes, const TBytes& PackedTable)
{
    // Good is the well-formed table; Size is its stream length, the file less its eight header
    // bytes.
    const TBytes Good = TableOf(PackedTable);
    const auto Size = [](const TBytes& Table) { return static_cast<std::int32_t>(Table.size() - 8); };
    // Other frames a changed packed table correctly, so the result is a sound table whose contents
    // differ.
    const auto Other = [](TBytes Packed) { return TableOf(Packed); };
    TBytes Longer = PackedTable;
    Longer.push_back(0);
    TBytes Shorter(PackedTable.begin(), PackedTable.end() - 1);
    // Cases whose stream inflates cleanly to some other packed table expect Differs. Cases with a
    // wrong or missing length, a cut or trailed stream, a bad check value, or a byte at offset 8
    // that is no zlib header expect TableDamaged.
    return {
        {"Rebuilt", ContainerBytes, [=] { return TableOf(PackedTable); }, TCheckOutcome::UpToDate},
        {"AnyZlibLevel", ContainerBytes, [=] { return TableOf(PackedTable, 9); }, TCheckOutcome::UpToDate},
        {"OneDataByteOther", ContainerBytes, [=] { return Other(WithByte(PackedTable, 500, 0x42)); },
         TCheckOutcome::Differs},
        {"LastDataByteOther", ContainerBytes,
         [=] { return Other(WithByte(PackedTable, PackedTable.size() - 1, 0x42)); }, TCheckOutcome::Differs},
        {"CountOther", ContainerBytes, [=] { return Other(WithByte(PackedTable, 0, PackedTable[0] ^ 1)); },
         TCheckOutcome::Differs},
        {"BodyLonger", ContainerBytes, [=] { return Other(Longer); }, TCheckOutcome::Differs},
        {"BodyShorter", ContainerBytes, [=] { return Other(Shorter); }, TCheckOutcome::Differs},
        {"EmptyFile", ContainerBytes, [] { return TBytes(); }, TCheckOutcome::TableDamaged},
        {"HeaderCutShort", ContainerBytes, [=] { return TBytes(Good.begin(), Good.begin() + 7); },
         TCheckOutcome::TableDamaged},
        {"HeaderAlone", ContainerBytes,
         [] {
             // Both lengths are zero and no stream follows.
             return Concat({Int32LE(0), Int32LE(0)});
         },
         TCheckOutcome::TableDamaged},
        {"CompressedLengthTooLarge", ContainerBytes,
         [=] { return WithLengths(Good, Size(Good) + 1, static_cast<std::int32_t>(PackedTable.size())); },
         TCheckOutcome::TableDamaged},
        {"CompressedLengthTooSmall", ContainerBytes,
         [=] { return WithLengths(Good, Size(Good) - 1, static_cast<std::int32_t>(PackedTable.size())); },
         TCheckOutcome::TableDamaged},
        {"PackedLengthOther", ContainerBytes, [=] { return WithLengths(Good, Size(Good), Size(Good)); },
         TCheckOutcome::TableDamaged},
        {"StreamCutShort", ContainerBytes,
         [=] {
             // Dropping five bytes removes zlib's four-byte Adler-32 trailer and one stream byte;
             // the header is rewritten to the cut length, so only the stream itself is short.
             const TBytes Cut(Good.begin(), Good.end() - 5);
             return WithLengths(Cut, Size(Cut), static_cast<std::int32_t>(PackedTable.size()));
         },
         TCheckOutcome::TableDamaged},
        {"BytesAfterTheStream", ContainerBytes,
         [=] {
             // The stream is complete and the header counts the two extra bytes, so only the
             // trailing data marks the table as damaged.
             const TBytes Trailed = Concat({Good, Text("xy")});
             return WithLengths(Trailed, Size(Trailed), static_cast<std::int32_t>(PackedTable.size()));
         },
         TCheckOutcome::TableDamaged},
        {"AdlerWrong", ContainerBytes, [=] { return WithByte(Good, Good.size() - 1, Good.back() ^ 1); },
         TCheckOutcome::TableDamaged},
        {"NotZlib", ContainerBytes, [=] { return WithByte(Good, 8, 0x12); }, TCheckOutcome::TableDamaged},
    };
}

class TableCheckTest : public ::testing::TestWithParam<TTableCase> {};

// Beyond the outcome, the check must leave both files byte for byte as they were and hold neither
// open.
TEST_P(TableCheckTest, ComparesTheTableWithTheContainerAndWritesNothing)
{
    TTempDir Dir;
    WriteFile(Dir / "map.fmb", GetParam().Container);
    // Table() is called once and the result kept, so the file can be compared after the check to
    // show it was not rewritten.
    const TBytes Table = GetParam().Table();
    WriteFile(Dir / "map.tbl", Table);
    EXPECT_EQ(CheckTable(Dir / "map.fmb"), GetParam().Expected);
    EXPECT_EQ(ReadFile(Dir / "map.tbl"), Table);
    EXPECT_EQ(ReadFile(Dir / "map.fmb"), GetParam().Container);
    EXPECT_TRUE(HeldByNobody(Dir / "map.tbl"));
    EXPECT_TRUE(HeldByNobody(Dir / "map.fmb"));
}

INSTANTIATE_TEST_SUITE_P(Tables, TableCheckTest, ::testing::ValuesIn(TableCases(Fmb, FmbPacked)),
                         [](const auto& Info) { return Info.param.Name; });
// LargeFmb's mebibyte entry makes the same cases run across several chunks of the check.
INSTANTIATE_TEST_SUITE_P(TablesOfManyChunks, TableCheckTest, ::testing::ValuesIn(TableCases(LargeFmb, LargeFmbPacked)),
                         [](const auto& Info) { return Info.param.Name; });

TEST(TableCheck, ATableThatDiffersSaysWhereItFirstPartsFromTheContainer)
{
    TBytes Longer = FmbPacked;
    Longer.push_back(0);
    // Byte 500 of the packed table lies 37 bytes into the second entry, and byte 10 lies 4 bytes
    // into the first; these are the offsets the report must give.
    const struct {
        const char* Name;
        TBytes Packed; // what the .tbl holds
        std::string Where;
    } Cases[] = {
        {"a data byte of the second entry", WithByte(FmbPacked, 500, 0x42),
         "they first differ at entry 2 of 2, at offset 37 (0x25)"},
        {"a header byte of the first entry", WithByte(FmbPacked, 10, 0x42),
         "they first differ at entry 1 of 2, at offset 4 (0x4)"},
        {"the count", WithByte(FmbPacked, 0, 3), "they first differ in the entry count"},
        {"a byte more", Longer, "the .tbl's table goes on past the container's last entry"},
        {"a byte less", TBytes(FmbPacked.begin(), FmbPacked.end() - 1),
         "they first differ at entry 2 of 2, at offset 37 (0x25)"},
    };
    TTempDir Dir;
    WriteFile(Dir / "map.fmb", Fmb);
    for (const auto& Case : Cases) {
        WriteFile(Dir / "map.tbl", TableOf(Case.Packed));
        TCheckFindings Findings;
        // A null observer with a findings pointer asks for the details of a difference as well as
        // the outcome.
        EXPECT_EQ(CheckTable(Dir / "map.fmb", nullptr, &Findings), TCheckOutcome::Differs) << Case.Name;
        ASSERT_TRUE(Findings.Difference) << Case.Name;
        EXPECT_EQ(DescribeDifference(*Findings.Difference), Case.Where) << Case.Name;
        // PackedLength is the container's packed length, and TablePackedLength is the length
        // inflated from the .tbl.
        EXPECT_EQ(Findings.PackedLength, static_cast<std::int64_t>(FmbPacked.size())) << Case.Name;
        EXPECT_EQ(Findings.TablePackedLength, static_cast<std::int64_t>(Case.Packed.size())) << Case.Name;
    }
}

TEST(TableCheck, ATableJustRebuiltIsUpToDateAndAChangedContainerIsNot)
{
    TTempDir Dir;
    const TBytes Imd = Container("IMD ", Repeat(Entry(I, Filler(5000, 9), 4), 3), 3);
    WriteFile(Dir / "a.imd", Imd);
    TRecordingBox Box;
    ASSERT_EQ(RebuildTable(Dir / "a.imd", Box, UsableProcessors()), TRebuildOutcome::Succeeded);
    EXPECT_EQ(CheckTable(Dir / "a.imd"), TCheckOutcome::UpToDate);
    // The container's other kind shares the table, but not its packed form.
    WriteFile(Dir / "a.fmb", Container("FMB ", Repeat(Entry(F, Filler(5000, 9), 4), 3), 3));
    // a.fmb maps to the same a.tbl, but its packed form is not the one a.imd's rebuild wrote
    // there.
    EXPECT_EQ(CheckTable(Dir / "a.fmb"), TCheckOutcome::Differs);
    // One byte near the end of the container changes, so the table just rebuilt no longer matches
    // it.
    WriteFile(Dir / "a.imd", WithByte(Imd, Imd.size() - 100, 0));
    EXPECT_EQ(CheckTable(Dir / "a.imd"), TCheckOutcome::Differs);
}

TEST(TableCheck, ALargeTableIsComparedToItsLastByte)
{
    TTempDir Dir;
    // Several mebibytes, so that both sides come in many pieces.
    TBytes Data(6 << 20);
    // The bytes vary with their index, so the data is not one repeated value.
    for (std::size_t At = 0; At < Data.size(); ++At)
        Data[At] = static_cast<unsigned char>((At * 2654435761u) >> 13);
    const TBytes Big = Container("FMB ", Entry(F, Data, 5), 1);
    const TBytes Table = RebuiltTable(Dir, Big);
    WriteFile(Dir / "big.fmb", Big);
    WriteFile(Dir / "big.tbl", Table);
    EXPECT_EQ(CheckTable(Dir / "big.fmb"), TCheckOutcome::UpToDate);
    // Flipping the top bit of a byte five from the end shows that the comparison reaches the
    // container's last bytes.
    WriteFile(Dir / "big.fmb", WithByte(Big, Big.size() - 5, static_cast<unsigned char>(Big[Big.size() - 5] ^ 0x80)));
    EXPECT_EQ(CheckTable(Dir / "big.fmb"), TCheckOutcome::Differs);
}

TEST(TableCheck, TheContainersOwnOutcomesAndFailuresAreTheRebuilds)
{
    TTempDir Dir;
    EXPECT_EQ(CheckTable(Dir / "missing.fmb"), TCheckOutcome::FileMissing);
    // A directory counts as missing, just like a path that is not there.
    EXPECT_EQ(CheckTable(Dir.Path()), TCheckOutcome::FileMissing);
    // Lower-case magic gives NotAvailable rather than a damaged or differing outcome.
    WriteFile(Dir / "lower.imd", Text("imd \1\0\0\0"));
    EXPECT_EQ(CheckTable(Dir / "lower.imd"), TCheckOutcome::NotAvailable);
    WriteFile(Dir / "alone.fmb", Fmb);
    EXPECT_EQ(CheckTable(Dir / "alone.fmb"), TCheckOutcome::NoTable);
    // A check that finds no table must not create one.
    EXPECT_FALSE(PathExists(Dir / "alone.tbl"));

    // A container that would fail its rebuild fails its check, whatever its table.
    const TBytes Truncated = Container("FMB ", Entry(F, Text("one"), 1), 2);
    WriteFile(Dir / "cut.fmb", Truncated);
    // The empty entry writes no table on the first pass; later passes leave a well-formed table
    // and then a damaged one. All three must throw the read error and release the container.
    for (const TBytes& Table : {TBytes(), TableOf(FmbPacked), Text("damaged table")}) {
        if (!Table.empty())
            WriteFile(Dir / "cut.tbl", Table);
        EXPECT_THROW_MSG(CheckTable(Dir / "cut.fmb"), EReadError, "Stream read error");
        EXPECT_TRUE(HeldByNobody(Dir / "cut.fmb"));
    }

    // A count that repeats one entry past the cap ends as its rebuild does.
    WriteFile(Dir / "hostile.imd", Container("IMD ", EntryWithRecordLength(I, 0, Filler(1000), 1), 0x7FFFFFFF));
    TRecordingBox Box;
    EXPECT_THROW_MSG(RebuildTable(Dir / "hostile.imd", Box, UsableProcessors()), EOutOfMemory,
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
    // Returning false from Progress asks the check to stop at the first report.
    bool Progress(const TRebuildProgress&) override { return false; }
};

TEST(TableCheck, AnObserverCanStopIt)
{
    TTempDir Dir;
    // Cancellation is tried on both the small and the multi-chunk container, and must always
    // release the table.
    for (const auto& [Container, Table] : {std::pair{Fmb, FmbPacked}, std::pair{LargeFmb, LargeFmbPacked}}) {
        WriteFile(Dir / "map.fmb", Container);
        WriteFile(Dir / "map.tbl", TableOf(Table));
        TStopAtOnce Stop;
        EXPECT_EQ(CheckTable(Dir / "map.fmb", &Stop), TCheckOutcome::Cancelled);
        EXPECT_TRUE(HeldByNobody(Dir / "map.tbl"));
    }
}

} // namespace

namespace {

// A file opened for reading that counts what is read of it, and gives
// nothing from ReadableTo on, as a file cut short while it is read.
class TCountingHandle : public TForwardingHandle {
public:
    TCountingHandle(std::unique_ptr<TFileHandle> Inner, std::int64_t& Read, std::int64_t ReadableTo)
        : TForwardingHandle(std::move(Inner)), FRead(Read), FReadableTo(ReadableTo)
    {
    }
    std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) override
    {
        // Reads at or past the cut give nothing. The rest are clamped so no byte past the cut is
        // returned: with ReadableTo 100, a read of 32 at offset 90 asks for 10.
        if (Offset >= FReadableTo)
            return 0;
        const std::size_t Got = TForwardingHandle::ReadAt(
            Offset, Buffer,
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Count), FReadableTo - Offset)));
        // FRead refers into TCountingFiles::Read, so the count accumulates under the file's path.
        FRead += static_cast<std::int64_t>(Got);
        return Got;
    }

private:
    // std::map keeps references to its elements valid when other paths are inserted, so this
    // reference stays usable.
    std::int64_t& FRead;
    std::int64_t FReadableTo;
};

// The system's files, with the bytes read of each file counted by its name,
// and a memory failure where the test asks for one.
class TCountingFiles : public TForwardingFiles {
public:
    // Throws bad_alloc for the chosen path before anything is opened; every other file is wrapped,
    // cut at its ReadableTo entry or, without one, at INT64_MAX, which never cuts.
    std::unique_ptr<TFileHandle> OpenForReading(const std::string& Path) override
    {
        if (Path == NoMemoryFor)
            throw std::bad_alloc();
        const auto Cut = ReadableTo.find(Path);
        return std::make_unique<TCountingHandle>(TForwardingFiles::OpenForReading(Path), Read[Path],
                                                 Cut == ReadableTo.end() ? INT64_MAX : Cut->second);
    }

    std::map<std::string, std::int64_t> Read;
    std::map<std::string, std::int64_t> ReadableTo;
    std::string NoMemoryFor;
};

// A zlib stream of Mebibytes of zeros, cheap to make: one compressed
// mebibyte repeated, each piece standing alone after a flush that resets the
// window, then the end with the check value of the whole.
TBytes ZerosStream(int Mebibytes)
{
    const TBytes Zeros(1 << 20, 0);
    z_stream Engine{};
    EXPECT_EQ(deflateInit(&Engine, 9), Z_OK);
    const auto Deflate = [&](int Flush, std::size_t Length) {
        // Assumes each call's output fits in 64 KiB, which a mebibyte of zeros at level 9 does.
        TBytes Out(1 << 16);
        Engine.next_in = const_cast<Bytef*>(Zeros.data());
        Engine.avail_in = static_cast<uInt>(Length);
        Engine.next_out = Out.data();
        Engine.avail_out = static_cast<uInt>(Out.size());
        // Accepts Z_OK and Z_STREAM_END, the latter from the finishing call.
        EXPECT_GE(deflate(&Engine, Flush), Z_OK);
        Out.resize(Out.size() - Engine.avail_out);
        return Out;
    };
    // The first call's output also carries the zlib header. The second call compresses the same
    // mebibyte again, and because the full flush reset the window, that piece stands alone and can
    // be repeated.
    TBytes Stream = Deflate(Z_FULL_FLUSH, Zeros.size());
    const TBytes Piece = Deflate(Z_FULL_FLUSH, Zeros.size());
    // Finishing with no input gives the final block and a trailer whose check covers only the two
    // mebibytes actually fed; that trailer is replaced below.
    TBytes End = Deflate(Z_FINISH, 0);
    deflateEnd(&Engine);
    for (int Copy = 1; Copy < Mebibytes; ++Copy)
        Stream.insert(Stream.end(), Piece.begin(), Piece.end());
    // adler32_combine yields the check of the concatenated mebibytes without touching their data.
    const uLong OneCheck = adler32(adler32(0, nullptr, 0), Zeros.data(), static_cast<uInt>(Zeros.size()));
    uLong Check = OneCheck;
    for (int Copy = 1; Copy < Mebibytes; ++Copy)
        Check = adler32_combine(Check, OneCheck, static_cast<z_off_t>(Zeros.size()));
    // zlib's trailer is the check written big-endian, so the four old bytes are dropped and the
    // combined check appended most significant byte first.
    End.resize(End.size() - 4);
    for (const int Shift : {24, 16, 8, 0})
        End.push_back(static_cast<unsigned char>(Check >> Shift));
    return Concat({Stream, End});
}

} // namespace

TEST(TableCheck, ATableThatWouldInflatePastItsHeaderIsDamagedAtOnce)
{
    TTempDir Dir;
    WriteFile(Dir / "map.fmb", Fmb);
    // A gibibyte of zeros behind a header that promises 12,345 bytes.
    ASSERT_EQ(Inflate(ZerosStream(3)), TBytes(3 << 20, 0)) << "the test's stream is not what it should be";
    const TBytes Bomb = ZerosStream(1024);
    WriteFile(Dir / "map.tbl", Concat({Int32LE(static_cast<std::int32_t>(Bomb.size())), Int32LE(12345), Bomb}));
    TCountingFiles Files;
    EXPECT_EQ(CheckTable(Dir / "map.fmb", nullptr, Files), TCheckOutcome::TableDamaged);
    // The check must notice it has inflated past 12,345 bytes and stop well before reading half
    // the file.
    EXPECT_LT(Files.Read[Dir / "map.tbl"], static_cast<std::int64_t>(Bomb.size() / 2))
        << "inflated on past the header's length";
}

TEST(TableCheck, ATableThatCannotBeReadToItsEndFailsAsAReadDoes)
{
    TTempDir Dir;
    for (const auto& [Container, Table] : {std::pair{Fmb, FmbPacked}, std::pair{LargeFmb, LargeFmbPacked}}) {
        WriteFile(Dir / "map.fmb", Container);
        const TBytes Tbl = TableOf(Table);
        WriteFile(Dir / "map.tbl", Tbl);
        TCountingFiles Files;
        // Only the table's last byte cannot be read, so the check must fail as a read error rather
        // than report a damaged table.
        Files.ReadableTo[Dir / "map.tbl"] = static_cast<std::int64_t>(Tbl.size()) - 1;
        EXPECT_THROW_MSG(CheckTable(Dir / "map.fmb", nullptr, Files), EReadError, "Stream read error");
        EXPECT_TRUE(HeldByNobody(Dir / "map.tbl"));
    }
}

TEST(TableCheck, MemoryThatCannotBeHadIsTheRebuildsFailure)
{
    TTempDir Dir;
    WriteFile(Dir / "map.fmb", Fmb);
    WriteFile(Dir / "map.tbl", TableOf(FmbPacked));
    TCountingFiles Files;
    // A bad_alloc on opening either the container or the table must surface as EOutOfMemory.
    for (const std::string& Path : {Dir / "map.fmb", Dir / "map.tbl"}) {
        Files.NoMemoryFor = Path;
        EXPECT_THROW_MSG(CheckTable(Dir / "map.fmb", nullptr, Files), EOutOfMemory, "Out of memory");
    }
    EXPECT_TRUE(HeldByNobody(Dir / "map.fmb"));
}
