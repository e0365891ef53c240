/*
 * Tests TableFileName and the writing of .tbl files through a TCompressor that is kept across
 * tables. TTableWriter takes the packed table in pieces of varied sizes, with a size hint, and
 * after Finish the file must be the eight-byte header followed by the same bytes ZlibDeflate gives
 * for the whole table. That result must hold whatever the piece sizes, hint or thread count, and
 * must survive a previous table that failed. SplitTableFile separates the written bytes into the
 * two lengths and the stream, and FillTheDestination produces a failed table on purpose.
 */
#include "CompressionStream.h"
#include "Failures.h"
#include "MemoryStream.h"
#include "Processors.h"
#include "TableFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace Zandorvik;
using namespace ZandorvikTest;

TEST(TableFileName, ReplacesTheExtensionAfterTheLastDelimiter)
{
    const struct {
        const char* Container;
        const char* Table;
    } Cases[] = {
        {"C:\\data\\map01.imd", "C:\\data\\map01.tbl"},
        {"C:\\data\\font.fmb", "C:\\data\\font.tbl"},
        {"C:\\data\\pack.old.imd", "C:\\data\\pack.old.tbl"},
        {"C:\\data.bak\\noext", "C:\\data.bak\\noext.tbl"},
        {"C:\\data\\trailing.", "C:\\data\\trailing.tbl"},
        {"C:\\data\\map01.tbl", "C:\\data\\map01.tbl"},
        {"C:noext", "C:noext.tbl"},
        {"C:.imd", "C:.tbl"},
        {"map01.IMD", "map01.tbl"},
        {"noext", "noext.tbl"},
        {".hidden", ".tbl"},
        {"", ".tbl"},
        {"/home/u/maps.d/noext", "/home/u/maps.d/noext.tbl"},
        {"/home/u/map01.imd", "/home/u/map01.tbl"},
        {"C:/data.bak/noext", "C:/data.bak/noext.tbl"},
        {"\xe5\x9c\xb0\xe5\x9b\xbe.imd", "\xe5\x9c\xb0\xe5\x9b\xbe.tbl"},
    };
    // Only an extension in the last name is replaced: a dot in a directory name is kept, a name
    // without one gains ".tbl", and a name that begins with its only dot, such as ".hidden",
    // becomes ".tbl". A path already ending in .tbl stays as it is.
    for (const auto& Case : Cases)
        EXPECT_EQ(TableFileName(Case.Container), Case.Table) << Case.Container;
}

namespace {

TBytes Mixed(std::size_t Count)
{
    std::mt19937 Random(7);
    TBytes Bytes(Count);
    for (std::size_t At = 0; At < Count; ++At)
        Bytes[At] = (At / 4096) % 2 ? static_cast<unsigned char>(Random()) : static_cast<unsigned char>(At % 13);
    return Bytes;
}

// The .tbl of Packed written through Compressor in pieces of every size, as
// the walk feeds headers and data; SizeHint as the rebuild gives it.
TBytes TableBytes(TCompressor& Compressor, const TBytes& Packed, std::size_t Multiplier, std::size_t Modulus,
                  std::int64_t SizeHint)
{
    TMemoryStream File;
    TTableWriter Writer(File, Compressor, SizeHint);
    // With Multiplier 5 and Modulus 200003 the pieces are 1, 6, 31, 156 bytes and so on, wrapping
    // below the modulus; min trims the final piece to what remains.
    for (std::size_t At = 0, Piece = 1; At < Packed.size(); At += Piece, Piece = Piece * Multiplier % Modulus + 1)
        Writer.Packed().WriteBuffer(Packed.data() + At, std::min(Piece, Packed.size() - At));
    Writer.Finish();
    // Close follows Finish to show that a second close adds nothing to the file.
    Writer.Packed().Close(); // once finished, closing again does nothing
    return TBytes(File.Memory(), File.Memory() + File.Size());
}

TTableFile TableThrough(TCompressor& Compressor, const TBytes& Packed, std::size_t Multiplier, std::size_t Modulus)
{
    return SplitTableFile(
        TableBytes(Compressor, Packed, Multiplier, Modulus, static_cast<std::int64_t>(Packed.size())));
}

// A table whose destination fills, abandoned halfway.
void FillTheDestination(TCompressor& Compressor, const TBytes& Large, std::size_t Room)
{
    // Room caps the destination, so writing the large table throws partway through; the writer is
    // scoped inside the block so its destructor runs there as well.
    TMemoryStream Small(Room);
    EXPECT_THROW_MSG(
        {
            TCompressionStream Writer(Small, Compressor, static_cast<std::int64_t>(Large.size()));
            Writer.WriteBuffer(Large.data(), Large.size());
            Writer.Close();
        },
        EOutOfMemory, "Out of memory while expanding memory stream");
}

} // namespace

TEST(TableWriter, WritesOneLevelOneZlibStreamThatInflatesToThePackedTable)
{
    TCompressor Compressor(UsableProcessors());
    // Sizes range from an empty table to several mebibytes, so both the small and the large path
    // are exercised.
    for (std::size_t Size : {std::size_t(4), std::size_t(0), std::size_t(1000), std::size_t(3 << 20)}) {
        const TBytes Source = Mixed(Size);
        const TTableFile Table = TableThrough(Compressor, Source, 5, 200003);
        ASSERT_GE(Table.Stream.size(), 2u);
        EXPECT_EQ(Table.Stream[0], 0x78);
        EXPECT_EQ(Table.Stream[1], 0x01) << "fastest level, 32 KiB window";
        EXPECT_EQ(Inflate(Table.Stream), Source) << Size;
    }
}

TEST(CompressionStream, ADestinationThatCannotGrowEndsTheCompression)
{
    TCompressor Compressor(UsableProcessors());
    FillTheDestination(Compressor, Mixed(1 << 20), 1000);
}

TEST(TableWriter, StreamsTheTableInPiecesToTheBytesOfOneDeflateBehindBothLengths)
{
    const TBytes Packed = Mixed(3 << 20);
    TCompressor Compressor(UsableProcessors());
    // Blocks sized for a small table or for the largest: the bytes are the same.
    for (const std::int64_t SizeHint : {std::int64_t(1000), MaxTableLength}) {
        const TBytes Bytes = TableBytes(Compressor, Packed, 7, 300001, SizeHint);
        const TTableFile Table = SplitTableFile(Bytes);
        // The file is exactly the eight header bytes plus the stream length recorded in the
        // header.
        EXPECT_EQ(Bytes.size(), 8 + Table.CompressedLength);
        EXPECT_EQ(Table.PackedLength, Packed.size());
        EXPECT_EQ(Table.Stream, ZlibDeflate(Packed)) << "blocks for " << SizeHint;
    }
}

TEST(CompressionStream, AClosedOrFailedWriterClosesAgainAsItDidTheFirstTime)
{
    const TBytes Source = Mixed(1 << 20);
    // Out holds 1000 bytes, far too few for a mebibyte, so the write fails.
    TMemoryStream Out(1000);
    TCompressor Compressor(UsableProcessors());
    TCompressionStream Writer(Out, Compressor, 1000);
    EXPECT_THROW_MSG(
        {
            Writer.WriteBuffer(Source.data(), Source.size());
            Writer.Close();
        },
        EOutOfMemory, "Out of memory while expanding memory stream");
    // The second Close throws the same exception as the first rather than succeeding or failing
    // differently.
    EXPECT_THROW_MSG(Writer.Close(), EOutOfMemory, "Out of memory while expanding memory stream");
}

TEST(Compressor, OneKeptForTableAfterTableGivesEachTheBytesOfItsOwnDeflate)
{
    // Small tables deflated at once, large ones on the compressor's thread,
    // in turns, with a failure among them: each table is its own stream.
    TCompressor Compressor(UsableProcessors());
    // Sizes alternate between small and large, including an empty table, and the second round
    // reuses the same compressor after a failure.
    const std::size_t Sizes[] = {3000, 5 << 20, 0, 70000, 2 << 20, 4, 1 << 20};
    for (int Round = 0; Round < 2; ++Round) {
        for (const std::size_t Size : Sizes) {
            const TBytes Packed = Mixed(Size);
            const TTableFile Table = TableThrough(Compressor, Packed, 5, 200003);
            EXPECT_EQ(Table.PackedLength, Packed.size());
            EXPECT_EQ(Table.Stream, ZlibDeflate(Packed)) << Size << " bytes, round " << Round;
        }
        // A table whose destination fills, abandoned halfway, costs the next
        // one nothing.
        FillTheDestination(Compressor, Mixed(4 << 20), 1000);
    }
}

TEST(Compressor, ALargeTableOnSeveralThreadsGivesTheBytesOfOneDeflate)
{
    // Large tables through the exact parallel deflate, a small one through
    // zlib between them, a failure among them: each is its own stream.
    TCompressor Compressor(4);
    for (const std::size_t Size : {std::size_t(9) << 20, std::size_t(100000), std::size_t(12) << 20}) {
        const TBytes Packed = Mixed(Size);
        const TTableFile Table = TableThrough(Compressor, Packed, 7, 300001);
        EXPECT_EQ(Table.PackedLength, Packed.size());
        EXPECT_TRUE(Table.Stream == ZlibDeflate(Packed)) << Size << " bytes";
        FillTheDestination(Compressor, Mixed(9 << 20), 100000);
    }
}
