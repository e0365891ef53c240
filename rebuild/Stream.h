// The byte stream every part of a rebuild works through: a position counted
// from the start in 64 bits, reads that may fall short, and the exact forms
// that turn a short read or write into a failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Zandorvik {

enum class TSeekOrigin { Beginning, Current, End };

// Room in a stream's own memory that a reader fills in place.
struct TWriteRoom {
    unsigned char* Data = nullptr;
    std::size_t Size = 0;
};

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    // Reads up to Count bytes at the position; returns how many were read.
    virtual std::size_t Read(void* Buffer, std::size_t Count) = 0;
    // Writes up to Count bytes at the position; returns how many were written.
    virtual std::size_t Write(const void* Buffer, std::size_t Count) = 0;
    // Moves the position and returns it. A move to before the start is
    // refused: the position stays where it was.
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
    virtual std::int64_t Size() = 0;
    // Up to Wanted bytes of room at the position to be filled in place and
    // then taken with CommitRoom, so that a file's bytes reach the stream
    // with no copy in between; none (the default) where the stream has no
    // such memory or no room left, and then it is written to as usual.
    virtual TWriteRoom WriteRoom(std::size_t Wanted)
    {
        (void)Wanted;
        return {};
    }
    virtual void CommitRoom(std::size_t Count) { (void)Count; }

    std::int64_t Position() { return Seek(0, TSeekOrigin::Current); }

    // Exactly Count bytes, or EReadError / EWriteError.
    void ReadBuffer(void* Buffer, std::size_t Count);
    void WriteBuffer(const void* Buffer, std::size_t Count);

    // Copies exactly Count bytes from Source's position to this stream's
    // position. Count 0 copies nothing; a negative Count, or fewer bytes than
    // Count in Source, is EReadError.
    virtual void CopyFrom(TStream& Source, std::int64_t Count);
    // Writes exactly Count bytes from the position to Target: the other half
    // of CopyFrom, so that a stream that holds its bytes in memory hands them
    // over without a copy in between.
    virtual void CopyTo(TStream& Target, std::int64_t Count);
};

// The position a seek from Base by Offset leads to, or Current when it would
// lie before the start (or beyond what 64 bits count).
std::int64_t SeekTarget(std::int64_t Current, std::int64_t Base, std::int64_t Offset);

// How much one transfer between a file and memory moves at most: large
// enough that system calls are rare, small enough to stay out of the figures.
constexpr std::size_t TransferChunkSize = 1 << 20;

} // namespace Zandorvik
