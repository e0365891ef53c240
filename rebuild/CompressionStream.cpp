// How the compression shares its blocks between two threads.
//
// A compressor holds two input blocks, one output block and one slot. The
// caller's thread (the walk) fills one input block with the packed table;
// when it is full, the caller waits until the slot is empty, puts the block
// in it and goes on filling the other one. The compression thread waits
// until the slot holds a block, deflates it into the output block, writes
// each full output block to the destination itself, and empties the slot.
// An empty slot therefore means that the thread is done with both input
// blocks but the one the caller fills: one lock guards the slot, one
// condition tells either side that it changed, and nothing else is shared
// but the count of bytes written, which the caller reads for its progress
// (the rules of Handoff.h: the failure is the first one, kept for the
// caller's next handover, and the thread stops as the compressor goes).
// While the thread works on the destination the caller never touches it:
// the table's header is written before the first block and after the last.
//
// A table that fits in one block gains nothing from the thread, since the
// walk is done before there is anything to overlap: such a table is
// deflated on the caller's thread, through the same engine, and the thread
// is not even started. Between tables the engine is reset, not made again,
// and the blocks are kept, growing only when a larger table needs them; a
// failure leaves the slot empty and is handed to the caller, and the next
// table starts afresh.
//
// A large table, where the compressor has more than one thread to use,
// goes through TExactDeflate instead (ExactDeflate.cpp): the writer fills
// its chunks in place, a block of the same size at a time.
#include "CompressionStream.h"

#include "DeflateFailures.h"
#include "Failures.h"

#include <algorithm>
#include <cstring>

namespace Zandorvik {

namespace {

// What goes to the engine at a time: large enough that the threads rarely
// wait on each other, small enough that a rebuild's memory stays a few
// mebibytes; a small table needs less.
constexpr std::size_t MaxBlockSize = 1 << 20;
constexpr std::size_t MinBlockSize = 64 << 10;
// From about this size on a table gains from more threads than its own.
constexpr std::int64_t ExactFrom = 8 << 20;

std::size_t BlockSizeFor(std::int64_t SizeHint)
{
    std::size_t Size = MinBlockSize;
    while (Size < MaxBlockSize && static_cast<std::int64_t>(Size) < SizeHint)
        Size *= 2;
    return Size;
}

// A block of at least Size bytes, kept when it is large enough already.
void Ensure(std::optional<TWorkingMemory>& Block, std::size_t Size)
{
    if (Block && Block->Size() >= Size)
        return;
    Block.reset();
    Block.emplace(Size);
}

void Check(int Result)
{
    if (Result == Z_MEM_ERROR)
        throw EOutOfMemory();
    if (Result < 0 && Result != Z_BUF_ERROR)
        throw ECompressionError();
}

} // namespace

TCompressor::TEngine::TEngine()
{
    Check(deflateInit(&Stream, 1));
}

TCompressor::TEngine::~TEngine()
{
    deflateEnd(&Stream);
}

TCompressor::TCompressor(unsigned Threads) : FThreads(Threads) {}

void TCompressor::Begin(TStream& Target, std::int64_t SizeHint)
{
    FTarget = &Target;
    FBytesOut = 0;
    FFailure.Clear();
    if (BeginExact(SizeHint))
        return;
    if (FEngine)
        Check(deflateReset(&FEngine->Stream));
    else
        FEngine.emplace();
    FBlockSize = BlockSizeFor(SizeHint);
    FThreaded = SizeHint > static_cast<std::int64_t>(MaxBlockSize);
    Ensure(FBlocks[0], FBlockSize);
    Ensure(FOutput, FBlockSize);
    if (!FThreaded)
        return;
    Ensure(FBlocks[1], FBlockSize);
    if (FThread.Empty() && !FThread.Start([this] { Run(); }))
        throw EOutOfMemory();
}

// A large table on more than one thread, when the memory and the threads
// for it can be had.
bool TCompressor::BeginExact(std::int64_t SizeHint)
{
    FExactTable = false;
    if (FThreads < 2 || SizeHint < ExactFrom)
        return false;
    if (!FExact) {
        // Where its memory or threads cannot be had, zlib's own deflate
        // writes the same bytes.
        try {
            FExact = std::make_unique<TExactDeflate>(ExactDeflateSettings(FThreads));
        } catch (const EDeflateOutOfMemory&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    FExact->Begin(*this);
    FExactTable = true;
    return true;
}

void TCompressor::Give(int Index, std::size_t Length, bool Finish)
{
    if (FExactTable) {
        // The engine's own fault is the rebuild's compression error; the
        // target's failures come through as they were.
        try {
            FExact->Give(Length, Finish);
        } catch (const EDeflateFault&) {
            throw ECompressionError();
        }
        return;
    }
    if (!FThreaded) {
        Deflate(Block(Index), Length, Finish);
        return;
    }
    std::unique_lock<std::mutex> Lock(FLock);
    FChanged.wait(Lock, [this] { return !FSlotFull; });
    FFailure.Rethrow();
    FSlot = {Block(Index), Length, Finish};
    FSlotFull = true;
    FChanged.notify_all();
    if (!Finish)
        return;
    FChanged.wait(Lock, [this] { return !FSlotFull; });
    FFailure.Rethrow();
}

void TCompressor::Settle() noexcept
{
    if (FExactTable) {
        FExact->Abandon();
        return;
    }
    std::unique_lock<std::mutex> Lock(FLock);
    FChanged.wait(Lock, [this] { return !FSlotFull; });
}

void TCompressor::Run()
{
    std::unique_lock<std::mutex> Lock(FLock);
    for (;;) {
        FChanged.wait(Lock, [this] { return FStopping || FSlotFull; });
        if (FStopping)
            return;
        const THandoff Work = FSlot;
        FFailure.Keep(RunUnlocked(Lock, [&] { Deflate(Work.Data, Work.Length, Work.Finish); }));
        FSlotFull = false;
        FChanged.notify_all();
    }
}

// Runs deflate over one block until it has taken all of it or, when
// finishing, ended the stream, writing out each output block it fills.
void TCompressor::Deflate(const unsigned char* Data, std::size_t Length, bool Finish)
{
    z_stream& Engine = FEngine->Stream;
    Engine.next_in = const_cast<unsigned char*>(Data);
    Engine.avail_in = static_cast<uInt>(Length);
    for (;;) {
        Engine.next_out = FOutput->Data();
        Engine.avail_out = static_cast<uInt>(FBlockSize);
        const int Result = deflate(&Engine, Finish ? Z_FINISH : Z_NO_FLUSH);
        Check(Result);
        const std::size_t Made = FBlockSize - Engine.avail_out;
        Emit(FOutput->Data(), Made);
        if (Finish ? Result == Z_STREAM_END : Engine.avail_out > 0)
            return;
        // Finishing always makes progress while there is room for it; a
        // stall would otherwise loop for ever.
        if (Made == 0)
            throw ECompressionError();
    }
}

void TCompressor::Emit(const unsigned char* Data, std::size_t Length)
{
    if (Length == 0)
        return;
    if (static_cast<std::int64_t>(Length) > MaxTableLength - BytesOut())
        throw EOutOfMemory(MemoryStreamExpandMessage);
    FTarget->WriteBuffer(Data, Length);
    FBytesOut.fetch_add(static_cast<std::int64_t>(Length), std::memory_order_relaxed);
}

TCompressionStream::TCompressionStream(TStream& Destination, TCompressor& Compressor, std::int64_t SizeHint)
    : FCompressor(Compressor)
{
    FCompressor.Begin(Destination, SizeHint);
}

TCompressionStream::~TCompressionStream()
{
    FCompressor.Settle();
}

std::size_t TCompressionStream::Read(void*, std::size_t)
{
    return 0;
}

std::size_t TCompressionStream::Write(const void* Buffer, std::size_t Count)
{
    RethrowBroken();
    if (static_cast<std::uint64_t>(Count) > static_cast<std::uint64_t>(MaxTableLength - FBytesIn))
        throw EOutOfMemory(MemoryStreamExpandMessage);
    const auto* Bytes = static_cast<const unsigned char*>(Buffer);
    const std::size_t BlockSize = FCompressor.BlockSize();
    std::size_t Left = Count;
    while (Left > 0) {
        const std::size_t Part = std::min(Left, BlockSize - FFillLength);
        std::memcpy(FCompressor.Block(FFill) + FFillLength, Bytes, Part);
        FFillLength += Part;
        Bytes += Part;
        Left -= Part;
        if (FFillLength == BlockSize)
            HandOver(false);
    }
    FBytesIn += static_cast<std::int64_t>(Count);
    return Count;
}

TWriteRoom TCompressionStream::WriteRoom(std::size_t Wanted)
{
    if (FBroken)
        return {};
    const std::size_t Size = static_cast<std::size_t>(std::min<std::int64_t>(
        {static_cast<std::int64_t>(Wanted), static_cast<std::int64_t>(FCompressor.BlockSize() - FFillLength),
         MaxTableLength - FBytesIn}));
    if (Size == 0)
        return {};
    return {FCompressor.Block(FFill) + FFillLength, Size};
}

void TCompressionStream::CommitRoom(std::size_t Count)
{
    FFillLength += Count;
    FBytesIn += static_cast<std::int64_t>(Count);
    if (FFillLength == FCompressor.BlockSize())
        HandOver(false);
}

std::int64_t TCompressionStream::Seek(std::int64_t, TSeekOrigin)
{
    return FBytesIn;
}

void TCompressionStream::Close()
{
    if (FClosed)
        return;
    HandOver(true);
    FClosed = true;
}

void TCompressionStream::HandOver(bool Finish)
{
    RethrowBroken();
    try {
        FCompressor.Give(FFill, FFillLength, Finish);
    } catch (...) {
        FBroken = std::current_exception();
        throw;
    }
    if (FCompressor.Threaded())
        FFill = 1 - FFill;
    FFillLength = 0;
}

// A stream whose handover failed once has no block to fill: it fails alike.
void TCompressionStream::RethrowBroken()
{
    if (FBroken)
        std::rethrow_exception(FBroken);
}

} // namespace Zandorvik
