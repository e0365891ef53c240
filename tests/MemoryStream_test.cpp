/*
 * Tests TMemoryStream: file-like reads, writes and seeks in memory, and a cap on size given at
 * construction, with a default stream held to MaxSize. It also covers CopyFrom taking an exact
 * count from another stream, and Reserve with Commit for writing in place. Growth past the cap
 * throws EOutOfMemory and leaves the size as it was.
 */
#include "Expectations.h"
#include "Failures.h"
#include "MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Zandorvik;

namespace {
std::string Content(TMemoryStream& Stream)
{
    return std::string(reinterpret_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
}
} // namespace

TEST(MemoryStream, WritesReadsAndSeeksLikeAFile)
{
    TMemoryStream Stream;
    Stream.WriteBuffer("abcdef", 6);
    EXPECT_EQ(Stream.Size(), 6);
    EXPECT_EQ(Stream.Seek(-2, TSeekOrigin::End), 4);
    char Two[2];
    Stream.ReadBuffer(Two, 2);
    EXPECT_EQ(std::string(Two, 2), "ef");
    // Read at the end gives 0, while ReadBuffer treats any shortfall as EReadError.
    EXPECT_EQ(Stream.Read(Two, 2), 0u);
    EXPECT_THROW(Stream.ReadBuffer(Two, 1), EReadError);

    Stream.Seek(1, TSeekOrigin::Beginning);
    Stream.WriteBuffer("XY", 2);
    EXPECT_EQ(Content(Stream), "aXYdef");
    // A move before the start is refused and the position stays.
    EXPECT_EQ(Stream.Seek(-10, TSeekOrigin::Current), 3);
    EXPECT_EQ(Stream.Seek(-7, TSeekOrigin::End), 3);
    // Writing past the end fills the gap with zeros.
    Stream.Seek(8, TSeekOrigin::Beginning);
    Stream.WriteBuffer("Z", 1);
    EXPECT_EQ(Content(Stream), std::string("aXYdef\0\0Z", 9));
}

TEST(MemoryStream, GrowsAcrossManyAppends)
{
    TMemoryStream Stream;
    std::string Expected;
    for (int I = 0; I < 100000; ++I) {
        const std::string Piece = std::to_string(I);
        Stream.WriteBuffer(Piece.data(), Piece.size());
        Expected += Piece;
    }
    EXPECT_EQ(Content(Stream), Expected);
}

TEST(MemoryStream, GrowingPastItsCapFailsAsMemoryExhaustion)
{
    TMemoryStream Stream(16);
    Stream.WriteBuffer("0123456789abcdef", 16);
    EXPECT_THROW_MSG(Stream.WriteBuffer("!", 1), EOutOfMemory, "Out of memory while expanding memory stream");
    EXPECT_EQ(Stream.Size(), 16);

    // The full-size cap is checked before any memory is asked for.
    TMemoryStream Full;
    Full.Seek(TMemoryStream::MaxSize - 1, TSeekOrigin::Beginning);
    // MaxSize-1 plus 2 bytes passes MaxSize by one; the size stays 0 afterwards, so nothing was
    // filled in.
    EXPECT_THROW(Full.WriteBuffer("ab", 2), EOutOfMemory);
    Full.Seek(TMemoryStream::MaxSize + 5, TSeekOrigin::Beginning);
    EXPECT_THROW(Full.WriteBuffer("a", 1), EOutOfMemory);
    EXPECT_EQ(Full.Size(), 0);
}

TEST(MemoryStream, CopyFromTakesExactlyTheCountOrFails)
{
    TMemoryStream Source;
    Source.WriteBuffer("0123456789", 10);
    Source.Seek(2, TSeekOrigin::Beginning);

    TMemoryStream Target;
    Target.CopyFrom(Source, 0);
    EXPECT_EQ(Target.Size(), 0);
    Target.CopyFrom(Source, 5);
    EXPECT_EQ(Content(Target), "23456");
    EXPECT_EQ(Source.Position(), 7);

    // From 7 only 3 bytes remain, so 4 is too many; a negative count is refused too.
    EXPECT_THROW(Target.CopyFrom(Source, 4), EReadError);
    EXPECT_THROW(Target.CopyFrom(Source, -1), EReadError);

    // A count far beyond what the source holds costs no more than one chunk.
    Source.Seek(0, TSeekOrigin::Beginning);
    TMemoryStream Huge;
    // The shortage shows as EReadError, not EOutOfMemory, since the source runs out first.
    EXPECT_THROW(Huge.CopyFrom(Source, 2000000000), EReadError);

    Source.Seek(0, TSeekOrigin::Beginning);
    TMemoryStream Small(4);
    // Here the cap of 4 is hit before the source runs short, so memory is the failure.
    EXPECT_THROW(Small.CopyFrom(Source, 10), EOutOfMemory);
}

TEST(MemoryStream, ReservedRoomNeverPassesTheCap)
{
    TMemoryStream Stream(10);
    Stream.WriteBuffer("abc", 3);
    // The room is limited by the cap: 10 - 3 = 7, though 100 were asked for.
    TMemoryStream::TRoom Room = Stream.Reserve(100);
    EXPECT_EQ(Room.Size, 7u);
    std::memcpy(Room.Data, "defg", 4);
    // Commit(4) makes the first 4 reserved bytes content and moves the position to 7.
    Stream.Commit(4);
    EXPECT_EQ(Content(Stream), "abcdefg");
    EXPECT_EQ(Stream.Position(), 7);
    EXPECT_EQ(Stream.Reserve(100).Size, 3u);
    Stream.Commit(3);
    EXPECT_THROW(Stream.Reserve(1), EOutOfMemory);
}
