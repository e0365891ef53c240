/*
 * Tests TFileStream on real files opened through SystemFiles: reads at scattered offsets compared
 * with known bytes, short reads and refused seeks, and writes through a table handle that are in
 * the file after Close.
 */
#include "Failures.h"
#include "FileStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Zandorvik;
using namespace ZandorvikTest;

namespace {
// At*7 alone repeats every 256 bytes; the At/251 term shifts the pattern, so offsets 256 apart
// differ: At=0 gives 0, while At=256 gives 1792+1, which is 1 as a byte.
TBytes Numbered(std::size_t Count)
{
    TBytes Bytes(Count);
    for (std::size_t At = 0; At < Count; ++At)
        Bytes[At] = static_cast<unsigned char>(At * 7 + At / 251);
    return Bytes;
}
} // namespace

TEST(FileStream, BufferedReadsReturnTheFileAcrossBufferBoundaries)
{
    TTempDir Dir;
    // Offsets 262140 (10 bytes) and 524287 (2 bytes) straddle multiples of 262144, and the read at
    // 100 moves backward after them.
    const TBytes Data = Numbered(700 * 1024 + 13);
    WriteFile(Dir / "data.bin", Data);
    TFileStream Stream(SystemFiles().OpenForReading(Dir / "data.bin"));
    EXPECT_EQ(Stream.Size(), static_cast<std::int64_t>(Data.size()));

    // Small reads, a jump back, and reads larger than the buffer, in one run.
    const struct {
        std::int64_t At;
        std::size_t Count;
    } Reads[] = {{0, 4},
                 {4, 56},
                 {262140, 10},
                 {100, 3},
                 {262144 * 2 - 1, 2},
                 {5, 300 * 1024},
                 {static_cast<std::int64_t>(Data.size()) - 4, 4}};
    for (const auto& Read : Reads) {
        ASSERT_EQ(Stream.Seek(Read.At, TSeekOrigin::Beginning), Read.At);
        TBytes Got(Read.Count);
        Stream.ReadBuffer(Got.data(), Got.size());
        EXPECT_TRUE(std::equal(Got.begin(), Got.end(), Data.begin() + Read.At)) << "at " << Read.At;
        EXPECT_EQ(Stream.Position(), Read.At + static_cast<std::int64_t>(Read.Count));
    }
}

TEST(FileStream, ShortReadsAndRefusedSeeks)
{
    TTempDir Dir;
    WriteFile(Dir / "ten.bin", Numbered(10));
    TFileStream Stream(SystemFiles().OpenForReading(Dir / "ten.bin"));

    EXPECT_EQ(Stream.Seek(-4, TSeekOrigin::End), 6);
    unsigned char Buffer[8];
    EXPECT_EQ(Stream.Read(Buffer, sizeof Buffer), 4u);
    EXPECT_EQ(Stream.Read(Buffer, sizeof Buffer), 0u);
    // A seek that would land before the start is refused and returns the position unchanged: -11
    // from the end of 10 stays at 10, and -8 from 7 stays at 7.
    EXPECT_EQ(Stream.Seek(-11, TSeekOrigin::End), 10);
    EXPECT_EQ(Stream.Seek(-3, TSeekOrigin::Current), 7);
    EXPECT_EQ(Stream.Seek(-8, TSeekOrigin::Current), 7);
    // ReadBuffer needs the full count; from 7 only 3 bytes remain, so it throws.
    EXPECT_THROW(Stream.ReadBuffer(Buffer, 4), EReadError);
    // Past the end there is nothing to read, and that is a short read, not a hang.
    Stream.Seek(1000, TSeekOrigin::Beginning);
    EXPECT_THROW(Stream.ReadBuffer(Buffer, 1), EReadError);
}

TEST(FileStream, WritesReachTheFileAndCloseReportsNothingOnSuccess)
{
    TTempDir Dir;
    WriteFile(Dir / "out.tbl", TBytes(100, 'x'));
    TExistingTable Table = SystemFiles().OpenTable(Dir / "out.tbl", {});
    TFileStream Stream(std::move(Table.File));
    // SetSize(0) truncates, so none of the 100 x bytes outlast the 8 written.
    Stream.Handle().SetSize(0);
    Stream.WriteBuffer("head", 4);
    Stream.WriteBuffer("body", 4);
    EXPECT_EQ(Stream.Size(), 8);
    Stream.Seek(0, TSeekOrigin::Beginning);
    char Back[8];
    Stream.ReadBuffer(Back, 8);
    EXPECT_EQ(std::string(Back, 8), "headbody");
    Stream.Close();
    EXPECT_EQ(ReadFile(Dir / "out.tbl"), Text("headbody"));
}
