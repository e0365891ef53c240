// A writer that deflates what it is given into another stream as one zlib
// stream at the fastest level, and the compressor behind it, which a batch
// keeps from one table to the next.
#pragma once

#include "ExactDeflate.h"
#include "Handoff.h"
#include "Stream.h"
#include "TableLength.h"
#include "WorkingMemory.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <zlib.h>

namespace Zandorvik {

// zlib's state, its blocks and its thread, made once and used for one table
// after another: a batch of small containers then pays for none of them
// again. A table that fits in one block is deflated on the caller's thread;
// a larger one on the compressor's own thread, so that reading the container
// overlaps the compression. A large table, given more than one thread, goes
// through an exact parallel deflate on that many, whose stream has the
// bytes zlib's would have (where its memory or threads cannot be had, zlib
// alone does it). It serves one writer at a time, which must end before it
// does.
class TCompressor final : private TDeflateSink {
public:
    // Nothing is had until the first table: each is had as a table needs it.
    // Up to Threads threads compress a table: the front end's share of the
    // processors the program may use (UsableProcessors, which only the front
    // ends ask).
    explicit TCompressor(unsigned Threads);
    TCompressor(const TCompressor&) = delete;
    TCompressor& operator=(const TCompressor&) = delete;

private:
    friend class TCompressionStream;

    // zlib's state, ended on every path.
    struct TEngine {
        z_stream Stream{};
        TEngine();
        ~TEngine();
        TEngine(const TEngine&) = delete;
        TEngine& operator=(const TEngine&) = delete;
    };

    // A block given to the thread: the one slot between the two sides.
    struct THandoff {
        const unsigned char* Data = nullptr;
        std::size_t Length = 0;
        bool Finish = false;
    };

    // Starts a new zlib stream into Target, with blocks and a thread as
    // SizeHint asks for. EOutOfMemory.
    void Begin(TStream& Target, std::int64_t SizeHint);
    // The block the caller fills next, and how much of it a table may use.
    unsigned char* Block(int Index) const { return FExactTable ? FExact->Area() : FBlocks[Index]->Data(); }
    std::size_t BlockSize() const { return FExactTable ? FExact->AreaSize() : FBlockSize; }
    bool Threaded() const { return FExactTable || FThreaded; }
    // Deflates Length bytes of block Index: at once, or by the thread, which
    // takes it once it is done with the block before. Finish ends the stream
    // and waits for the thread to write the last of it. A failure of the
    // engine or the target comes from the call that hands over the next block.
    void Give(int Index, std::size_t Length, bool Finish);
    // Waits until the thread has put its block down, so that the target can go.
    void Settle() noexcept;
    std::int64_t BytesOut() const { return FBytesOut.load(std::memory_order_relaxed); }

    void Deflate(const unsigned char* Data, std::size_t Length, bool Finish);
    void Emit(const unsigned char* Data, std::size_t Length) override;
    void Run();
    bool BeginExact(std::int64_t SizeHint);

    std::optional<TEngine> FEngine;
    std::optional<TWorkingMemory> FBlocks[2];
    std::optional<TWorkingMemory> FOutput;
    std::size_t FBlockSize = 0;
    bool FThreaded = false;
    TStream* FTarget = nullptr;
    std::atomic<std::int64_t> FBytesOut{0};

    std::mutex FLock;
    std::condition_variable FChanged;
    THandoff FSlot;
    bool FSlotFull = false;
    bool FStopping = false;
    TFirstFailure FFailure;

    unsigned FThreads;
    std::unique_ptr<TExactDeflate> FExact;
    bool FExactTable = false; // the table under way goes through FExact

    // Last, so that it stops before anything it uses goes.
    TThreadGroup FThread{FLock, FChanged, FStopping};
};

// One table's zlib stream, written through a compressor.
class TCompressionStream : public TStream {
public:
    // Starts the zlib stream (level 1, window 15, memory level 8, default
    // strategy) through Compressor, which outlives the writer. Neither side
    // may count more than MaxTableLength: a write past it fails before any
    // of it is taken. SizeHint, about how much will be written, keeps the
    // blocks of a small table small. EOutOfMemory when zlib, the blocks or
    // the thread cannot be had.
    TCompressionStream(TStream& Destination, TCompressor& Compressor, std::int64_t SizeHint);
    // Waits for the compressor to put down what it was given. A writer that
    // was not closed leaves its stream unfinished: that happens only on a
    // failure, which discards it.
    ~TCompressionStream() override;

    // Nothing can be read back from a writer.
    std::size_t Read(void* Buffer, std::size_t Count) override;
    // Takes Count bytes for compression; the engine's failure
    // (ECompressionError) or the destination's comes from a later call.
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    // A writer does not move: the position is the count of bytes taken in.
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return FBytesIn; }
    TWriteRoom WriteRoom(std::size_t Wanted) override;
    void CommitRoom(std::size_t Count) override;

    // Finishes the zlib stream into the destination. Once it has, a second
    // call does nothing; once it has failed, a second call fails alike.
    void Close();

    // Bytes written to the destination so far.
    std::int64_t BytesOut() const { return FCompressor.BytesOut(); }

private:
    void HandOver(bool Finish);
    void RethrowBroken();

    TCompressor& FCompressor;
    int FFill = 0;               // the block the writer fills
    std::size_t FFillLength = 0; // how much of it is filled
    bool FClosed = false;
    std::exception_ptr FBroken; // the failure of a handover, for every later call
    std::int64_t FBytesIn = 0;
};

} // namespace Zandorvik
