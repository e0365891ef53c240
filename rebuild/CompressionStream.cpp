#include "CompressionStream.h"

#include "Failures.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace Zandorvik {

namespace {

// What goes to the engine at a time, and what it gives back at a time: large
// enough that the threads rarely wait on each other, small enough that a
// rebuild's memory stays a few mebibytes; a small table needs less.
constexpr std::size_t MaxBlockSize = 1 << 20;
constexpr std::size_t MinBlockSize = 64 << 10;

std::size_t BlockSizeFor(std::int64_t SizeHint)
{
    std::size_t Size = MinBlockSize;
    while (Size < MaxBlockSize && static_cast<std::int64_t>(Size) < SizeHint)
        Size *= 2;
    return Size;
}
constexpr int InputBlocks = 3;
constexpr int OutputBlocks = 3;

void Check(int Result)
{
    if (Result == Z_MEM_ERROR)
        throw EOutOfMemory();
    if (Result < 0 && Result != Z_BUF_ERROR)
        throw ECompressionError();
}

} // namespace

TCompressionStream::TEngine::TEngine()
{
    Check(deflateInit(&Stream, 1));
}

TCompressionStream::TEngine::~TEngine()
{
    deflateEnd(&Stream);
}

TCompressionStream::TCompressionStream(TStream& Destination, std::int64_t SizeHint)
    : FTarget(Destination), FBlockSize(BlockSizeFor(SizeHint))
{
    FBlocks.reserve(InputBlocks + OutputBlocks);
    for (int Index = 0; Index < InputBlocks + OutputBlocks; ++Index) {
        FBlocks.emplace_back(FBlockSize);
        (Index < InputBlocks ? FFreeInput : FFreeOutput).push_back(&FBlocks.back());
    }
    FInput = FFreeInput.front();
    FFreeInput.pop_front();
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        throw EOutOfMemory();
    }
}

TCompressionStream::~TCompressionStream()
{
    {
        const std::lock_guard<std::mutex> Guard(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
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
    std::size_t Left = Count;
    while (Left > 0) {
        const std::size_t Part = std::min(Left, FBlockSize - FInput->Length);
        std::memcpy(FInput->Memory.Data() + FInput->Length, Bytes, Part);
        FInput->Length += Part;
        Bytes += Part;
        Left -= Part;
        if (FInput->Length == FBlockSize)
            HandOver(false);
    }
    FBytesIn += static_cast<std::int64_t>(Count);
    return Count;
}

TWriteRoom TCompressionStream::WriteRoom(std::size_t Wanted)
{
    if (FBroken)
        return {};
    const std::size_t Size = static_cast<std::size_t>(
        std::min<std::int64_t>({static_cast<std::int64_t>(Wanted),
                                static_cast<std::int64_t>(FBlockSize - FInput->Length), MaxTableLength - FBytesIn}));
    if (Size == 0)
        return {};
    return {FInput->Memory.Data() + FInput->Length, Size};
}

void TCompressionStream::CommitRoom(std::size_t Count)
{
    FInput->Length += Count;
    FBytesIn += static_cast<std::int64_t>(Count);
    if (FInput->Length == FBlockSize)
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
    FThread.join();
    FClosed = true;
}

void TCompressionStream::HandOver(bool Finish)
{
    RethrowBroken();
    try {
        Exchange(Finish);
    } catch (...) {
        FBroken = std::current_exception();
        throw;
    }
}

// Gives the filled input block to the engine and writes what the engine has
// given back, until there is a free block to fill or, when finishing, until
// the whole stream is written.
void TCompressionStream::Exchange(bool Finish)
{
    std::unique_lock<std::mutex> Lock(FLock);
    FFullInput.push_back(FInput);
    FInput = nullptr;
    FFinishing = Finish;
    FChanged.notify_all();
    for (;;) {
        RethrowFailure();
        if (!FFullOutput.empty()) {
            WriteReady(Lock);
            continue;
        }
        if (Finish ? FFinished : !FFreeInput.empty())
            break;
        FChanged.wait(Lock);
    }
    if (!Finish) {
        FInput = FFreeInput.front();
        FFreeInput.pop_front();
    }
}

// Writes the oldest block of output, with the lock released meanwhile.
void TCompressionStream::WriteReady(std::unique_lock<std::mutex>& Lock)
{
    TBlock* Block = FFullOutput.front();
    FFullOutput.pop_front();
    Lock.unlock();
    if (static_cast<std::int64_t>(Block->Length) > MaxTableLength - FBytesOut)
        throw EOutOfMemory(MemoryStreamExpandMessage);
    FTarget.WriteBuffer(Block->Memory.Data(), Block->Length);
    FBytesOut += static_cast<std::int64_t>(Block->Length);
    Lock.lock();
    Block->Length = 0;
    FFreeOutput.push_back(Block);
    FChanged.notify_all();
}

// A stream whose handover failed once has no block to fill: it fails alike.
void TCompressionStream::RethrowBroken()
{
    if (FBroken)
        std::rethrow_exception(FBroken);
}

void TCompressionStream::RethrowFailure()
{
    if (FFailure)
        std::rethrow_exception(FFailure);
}

void TCompressionStream::Run()
{
    std::unique_lock<std::mutex> Lock(FLock);
    try {
        for (;;) {
            FChanged.wait(Lock, [this] { return FStopping || !FFullInput.empty(); });
            if (FStopping)
                return;
            TBlock* Input = FFullInput.front();
            FFullInput.pop_front();
            const bool Finish = FFinishing && FFullInput.empty();
            Deflate(*Input, Finish, Lock);
            if (FStopping)
                return;
            Input->Length = 0;
            FFreeInput.push_back(Input);
            FFinished = Finish;
            FChanged.notify_all();
            if (Finish)
                return;
        }
    } catch (...) {
        FFailure = std::current_exception();
        FChanged.notify_all();
    }
}

// Runs deflate over one input block (with the lock released while it
// works) until it has taken all of it or, when finishing, ended the stream.
void TCompressionStream::Deflate(TBlock& Input, bool Finish, std::unique_lock<std::mutex>& Lock)
{
    z_stream& Engine = FEngine.Stream;
    Engine.next_in = Input.Memory.Data();
    Engine.avail_in = static_cast<uInt>(Input.Length);
    for (;;) {
        if (!FOutput) {
            FChanged.wait(Lock, [this] { return FStopping || !FFreeOutput.empty(); });
            if (FStopping)
                return;
            FOutput = FFreeOutput.front();
            FFreeOutput.pop_front();
        }
        Engine.next_out = FOutput->Memory.Data() + FOutput->Length;
        Engine.avail_out = static_cast<uInt>(FBlockSize - FOutput->Length);
        Lock.unlock();
        const int Result = deflate(&Engine, Finish ? Z_FINISH : Z_NO_FLUSH);
        Lock.lock();
        FOutput->Length = FBlockSize - Engine.avail_out;
        Check(Result);
        // Finishing always makes progress while there is room for it; a
        // stall would otherwise loop for ever.
        if (Finish && Result == Z_BUF_ERROR && Engine.avail_out > 0)
            throw ECompressionError();
        const bool Full = Engine.avail_out == 0;
        const bool Ended = Finish && Result == Z_STREAM_END;
        if (Full || Ended) {
            FFullOutput.push_back(FOutput);
            FOutput = nullptr;
            FChanged.notify_all();
        }
        if (Ended || (!Finish && Engine.avail_in == 0 && !Full) || FStopping)
            return;
    }
}

void CompressStream(TStream& Source, TStream& Destination)
{
    TCompressionStream Writer(Destination);
    const std::int64_t Left = Source.Size() - Source.Position();
    Writer.CopyFrom(Source, std::max<std::int64_t>(Left, 0));
    Writer.Close();
}

} // namespace Zandorvik
