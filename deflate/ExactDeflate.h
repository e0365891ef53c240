// The exact parallel deflate: a zlib stream made on several threads.
//
// What it promises:
// - Its bytes are exactly those of zlib 1.2.13's one deflate, as
//   deflateInit2(level 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) then
//   deflate(Z_FINISH) over the same input would write them, whatever the
//   settings below (they change only the time and the memory). Its
//   positions are 32 bits: an input stays below 4 GiB.
// - All of its memory, and its threads, are had when it is made: a stream
//   takes no more, and any number of streams run through one engine, one
//   after another. Where they cannot be had the constructor throws
//   EDeflateOutOfMemory (DeflateFailures.h) and nothing is left running; the
//   caller then falls back to zlib's own deflate, which writes the same
//   bytes.
// - While a stream runs, its only failures are those of the sink, passed on
//   as they were thrown, and EDeflateFault, a fault of the engine's own,
//   which ends the stream; the caller fails that stream alone.
// - It includes nothing of the program around it but the header its
//   threads hand work on by (Handoff.h, itself of the standard library
//   alone): zlib (for the Adler-32) and the standard library.
//
// ExactDeflate.cpp says how the threads share the work, and why the result
// is exact.
#pragma once

#include "Handoff.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Zandorvik {

// How the engine cuts its input and how many threads it runs; any values
// give the same bytes, only the time and the memory differ.
struct TExactDeflateSettings {
    unsigned Threads = 2;
    // Each chunk of the input is parsed by one thread: a multiple of 64 KiB,
    // or up to 64 KiB.
    std::uint32_t ChunkSize = 1 << 20;
    // A chunk's guess starts this far before it, with empty tables...
    std::uint32_t WarmUp = 96 << 10;
    // ...and goes this far past it, for the next chunk's guess to meet.
    std::uint32_t Overlap = 16 << 10;
    // How far the true parse goes on past the overlap to meet a guess that
    // has not met it there, before it parses that chunk itself.
    std::uint32_t Reach = 256 << 10;
};

// What the product uses on Threads threads.
TExactDeflateSettings ExactDeflateSettings(unsigned Threads);

// What the last stream took.
struct TExactDeflateFigures {
    std::uint64_t Chunks = 0;
    // Chunks parsed ahead from their warm-up...
    std::uint64_t Guessed = 0;
    // ...of which the true parse met none in its reach, and parsed itself.
    std::uint64_t FellBack = 0;
    // Chunks not guessed at, while guessing was paused after fallbacks.
    std::uint64_t Paused = 0;
};

// Where the stream goes, in order; may throw, which ends the stream.
class TDeflateSink {
public:
    virtual void Emit(const unsigned char* Data, std::size_t Length) = 0;

protected:
    ~TDeflateSink() = default;
};

class TExactDeflate {
public:
    // Has all its memory and starts its threads. EDeflateOutOfMemory when
    // either cannot be had.
    explicit TExactDeflate(const TExactDeflateSettings& Settings);
    // Stops the threads; a stream under way is abandoned.
    ~TExactDeflate();
    TExactDeflate(const TExactDeflate&) = delete;
    TExactDeflate& operator=(const TExactDeflate&) = delete;

    // Starts a new stream into Sink, which outlives it.
    void Begin(TDeflateSink& Sink);
    // Where the next input goes: AreaSize() bytes, the same for every area.
    unsigned char* Area() const { return FArea; }
    std::size_t AreaSize() const { return FAreaSize; }
    // Takes Length bytes written to the area; waits while the engine is
    // full. Finish ends the stream and waits until all of it is in the
    // sink. A failure of the sink (or of memory) comes from the call after
    // it happened, and from every call after that.
    void Give(std::size_t Length, bool Finish);
    // Ends a stream that was not finished: waits until no thread touches
    // the sink any more. Does nothing after Finish.
    void Abandon() noexcept;

    TExactDeflateFigures Figures() const;

private:
    struct TChunk;
    class TWorker;

    void Run(unsigned Worker);
    bool Work(std::unique_lock<std::mutex>& Lock, unsigned Worker);
    template <class TTask>
    bool RunJob(std::unique_lock<std::mutex>& Lock, TTask&& Task);
    void ParseGuess(TChunk& Chunk);
    bool ParseTrue(TChunk& Chunk);
    void Encode(TChunk& Chunk, unsigned Worker);
    void WriteOut(std::unique_lock<std::mutex>& Lock);
    void Write(TChunk& Chunk);

    void ParseList(TChunk& List, const TChunk& Source, std::uint32_t Stop);
    void EndRange(TChunk& Previous, TChunk& Next);
    const unsigned char* InputAt(const TChunk& Chunk, std::uint32_t Position, std::uint32_t Length) const;
    void OpenChunk(std::uint64_t Index);
    void CopyPrefix();
    void MarkReady(std::unique_lock<std::mutex>& Lock, bool Finished);
    TChunk& Slot(std::uint64_t Index) const;

    TExactDeflateSettings FSettings;
    std::uint32_t FPrefix;
    std::uint32_t FSuffix;
    std::size_t FUnitRoom = 0; // each chunk's room for its symbols
    std::vector<std::unique_ptr<TChunk>> FSlots;
    std::vector<std::unique_ptr<TWorker>> FWorkers;
    struct TTrue;
    std::unique_ptr<TTrue> FTrue;
    struct TOut;
    std::unique_ptr<TOut> FOut;

    // The caller's side.
    unsigned char* FArea = nullptr;
    std::size_t FAreaSize = 0;
    std::uint32_t FTaken = 0;        // input bytes given so far
    std::uint64_t FFilling = 0;      // the chunk the area lies in
    std::uint64_t FFirstUnready = 0; // the oldest chunk still waiting for input

    mutable std::mutex FLock;
    std::condition_variable FWork;    // for the workers: a job may be there
    std::condition_variable FChanged; // for the caller: a slot freed, the end, a failure
    bool FQuit = false;
    bool FStopping = false; // the stream ends early: no new job
    bool FEnded = true;     // no stream under way
    bool FFinished = false; // its input is whole: the table's length is known
    std::uint32_t FTableEnd = 0;
    std::uint64_t FLastChunk = 0;
    unsigned FBusy = 0; // jobs running
    TFirstFailure FFailure;
    TExactDeflateFigures FFigures;
    // Last, so that the workers stop before anything they use goes.
    TThreadGroup FThreads{FLock, FWork, FQuit};
};

} // namespace Zandorvik
