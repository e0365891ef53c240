// A writer that deflates what it is given into another stream as one zlib
// stream at the fastest level.
#pragma once

#include "Stream.h"
#include "TableLength.h"
#include "WorkingMemory.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

namespace Zandorvik {

// The compression runs on a thread of its own, so that reading the
// container and writing the table overlap it: a rebuild then takes about as
// long as zlib alone. What it is given goes to it in blocks; what it gives
// back is written to the destination on the caller's thread, so the
// destination is never touched from two threads.
class TCompressionStream : public TStream {
public:
    // Starts the zlib stream (level 1, window 15, memory level 8, default
    // strategy) and its thread. Neither side may count more than
    // MaxTableLength. SizeHint, about how much will be written, keeps the
    // blocks of a small table small. EOutOfMemory when zlib, the blocks or
    // the thread cannot be had.
    explicit TCompressionStream(TStream& Destination, std::int64_t SizeHint = MaxTableLength);
    // Stops the thread and releases the engine. A writer that was not
    // closed leaves its stream unfinished: that happens only on a failure,
    // which discards it.
    ~TCompressionStream() override;

    // Nothing can be read back from a writer.
    std::size_t Read(void* Buffer, std::size_t Count) override;
    // Takes Count bytes for compression; the engine's failure
    // (ECompressionError) or the destination's comes from a later call.
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    // A writer does not move: the position is the count of bytes taken in.
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return FBytesIn; }
    std::int64_t Room() override { return MaxTableLength - FBytesIn; }
    TWriteRoom WriteRoom(std::size_t Wanted) override;
    void CommitRoom(std::size_t Count) override;

    // Finishes the zlib stream into the destination. Once it has, a second
    // call does nothing; once it has failed, a second call fails alike.
    void Close();

    // Bytes written to the destination so far.
    std::int64_t BytesOut() const { return FBytesOut; }

private:
    struct TBlock {
        TWorkingMemory Memory;
        std::size_t Length = 0;
        explicit TBlock(std::size_t Size) : Memory(Size) {}
    };

    // The caller's side.
    void HandOver(bool Finish);
    void Exchange(bool Finish);
    void WriteReady(std::unique_lock<std::mutex>& Lock);
    void RethrowFailure();
    void RethrowBroken();

    // The compression thread's side.
    void Run();
    void Deflate(TBlock& Input, bool Finish, std::unique_lock<std::mutex>& Lock);

    // zlib's state, ended on every path, also when the constructor fails
    // after it.
    struct TEngine {
        z_stream Stream{};
        TEngine();
        ~TEngine();
        TEngine(const TEngine&) = delete;
        TEngine& operator=(const TEngine&) = delete;
    };

    TStream& FTarget;
    std::size_t FBlockSize;
    TEngine FEngine;
    std::vector<TBlock> FBlocks;

    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TBlock*> FFreeInput;
    std::deque<TBlock*> FFullInput;
    std::deque<TBlock*> FFreeOutput;
    std::deque<TBlock*> FFullOutput;
    TBlock* FInput = nullptr;  // the block Write fills
    TBlock* FOutput = nullptr; // the block the engine fills
    bool FFinishing = false;
    bool FFinished = false;
    bool FStopping = false;
    std::exception_ptr FFailure;
    std::thread FThread;
    bool FClosed = false;
    std::exception_ptr FBroken; // the failure of a handover, for every later call

    std::int64_t FBytesIn = 0;
    std::int64_t FBytesOut = 0;
};

// Compresses the whole of Source, from its position, into Destination, which
// then holds the complete zlib stream after what it held before.
void CompressStream(TStream& Source, TStream& Destination);

} // namespace Zandorvik
