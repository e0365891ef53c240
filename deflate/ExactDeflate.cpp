// How the threads share one zlib stream, and why its bytes are zlib's.
//
// zlib 1.2.13's level 1 (deflate_fast) makes its symbols from left to right,
// each from the bytes and the hash tables, which hold the positions of the
// strings seen so far; no match reaches further back than MAX_DIST (32,506
// bytes) and no chain further than a string within it. Its blocks end after
// every 16,383 symbols (and at the end), each coded on its own: trees from
// its symbols' frequencies, stored, static or its own trees, whichever is
// shortest. DeflateParse.cpp, DeflateTrees.cpp and DeflateBlock.cpp do the
// same rule for rule. What is left is to share the work without changing a
// symbol or a block:
//
// - The input is cut into chunks (ChunkSize). A chunk's guess parses it on
//   any thread, from WarmUp bytes before it with empty tables, to Overlap
//   past its end. Its symbols are not yet known to be zlib's.
// - The true parse is one parse that walks the whole input on whichever
//   thread is free, chunk by chunk in order, one chunk at a time. Chunk 0 it
//   parses itself, from position 0 as deflate starts. At each next chunk it
//   compares its own symbols with the chunk's guess (ParseAgreement.cpp):
//   once both start a symbol at the same position and agree on which of the
//   32,506 positions before it went into their tables, the guess's state
//   from there on is the true state, so its symbols are the true ones. The
//   true parse then ends where they met and the guess, with its tables,
//   becomes the true parse. Where they have not met by the end of the
//   overlap, the true parse parses on into the chunk (32 KiB at a time,
//   comparing again) up to Reach; if they still have not met, it parses the
//   chunk itself (a fallback) and drops the guess. After two fallbacks in a
//   row (data that repeats exactly within 32 KiB never meets) no guesses are
//   made for a while (8 chunks, doubling to 64): the true parse parses those
//   chunks alone, and only the block coding stays parallel, so such input
//   costs no more than one zlib stream does.
// - Once the true parse knows where a chunk's true symbols end, it counts
//   them from the start of the stream: the blocks are every 16,383 of them.
//   The symbols of the block still open at the chunk's end are copied ahead
//   of the next chunk's. The chunk's blocks are then coded on any thread,
//   with its Adler-32, into a piece of bits that starts at bit 0, in the
//   memory of the symbols it codes, a little behind them (CodingLead); a
//   stored block's alignment, which depends on where the piece lands, is
//   kept as a mark (DeflateBits.h).
// - The writer, whichever thread holds its turn, takes the coded chunks in
//   order: the zlib header, each piece shifted to the stream's bit offset
//   (its stored blocks aligned there), and at the end the Adler-32 of the
//   whole, joined from the chunks' with adler32_combine.
// - The caller's thread (the walk) writes the input straight into the chunk
//   being filled; each chunk also holds the bytes before it that its warm-up
//   and its matches read, copied from the chunk before, and those after it
//   that its overlap reads. It waits when every slot is in use; a slot is
//   free again once its chunk is written. There are Threads + 4 slots (more
//   where the overlap outgrows a chunk), each with the memory of one chunk:
//   its bytes, its symbols (which its coding then overwrites) and a parse's
//   tables, all had when the engine is made; a stream takes no more.
//
// Who does what to chunk k, and what hands it on, each a state of chunk k
// changed under the one lock:
//   its input     the caller, into slot k % Slots      -> Ready
//   its guess     any worker                            Guess: Waiting, Running, Done
//   its check     the true parse, on any worker, after  -> RangeEnded of chunk k - 1
//                 chunk k - 1's and k's guess
//   its coding    any worker, once RangeEnded           Coding: Waiting, Running, Done
//   its writing   the worker that holds the writer's    -> the slot free (InUse)
//                 turn, chunk after chunk in order
// A worker takes the first job that can run: the true parse, then the
// oldest coding, then the oldest guess. A chunk's memory is only touched by
// the job its state allows, so the lock is never held while work is done;
// the caller waits on it for a free slot, and at the end for the last chunk
// written or a failure, which every later call then reports.
//
// The result is exact because every symbol written comes from the true
// parse or from a guess whose state was shown to equal it; the blocks end
// where zlib's end, counted over all of them; and each block's coding
// depends on nothing but its symbols, its bytes and whether zlib's window
// still holds its start, which follows from positions alone.
#include "ExactDeflate.h"

#include "DeflateAssert.h"
#include "DeflateBits.h"
#include "DeflateBlock.h"
#include "DeflateFailures.h"
#include "DeflateParse.h"
#include "ParseAgreement.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Zandorvik {

namespace {

// A chunk's blocks are coded over its own symbols, from the start of their
// memory, which the coding then is ahead of by this much at the least. At
// the end of a block of SymbolsPerBlock the coding has taken less room than
// the symbols did (its static codes, which bound it, are shorter than their
// units); within one it may take more, a match's longest codes and extra
// bits (48 bits) being longer than its two units: by 2 bytes a match and
// the block's header at the most, which this covers.
constexpr std::size_t CodingLead = (2 * Deflate::SymbolsPerBlock + 8192) / sizeof(TSymbolUnit);
// Room after it for the symbols of the block still open before the chunk's
// own: up to SymbolsPerBlock - 1 matches of two units.
constexpr std::size_t CarryRoom = 2 * Deflate::SymbolsPerBlock;
// Where a list's symbols start.
constexpr std::size_t ListFirst = CodingLead + CarryRoom;
// The true parse goes on this far at a time while it looks for a guess.
constexpr std::uint32_t ReachStep = 32 << 10;
// Chunks not guessed at after two fallbacks in a row, doubling while they go on.
constexpr std::uint64_t FirstPause = 8;
constexpr std::uint64_t LongestPause = 64;

// zlib's window base in positions: where it starts after the slides
// fill_window made by the time deflate_fast reached Position. It slides
// when strstart passes wsize + MAX_DIST; within MIN_LOOKAHEAD of the end,
// where it is called at every position, once strstart reaches it.
std::uint32_t WindowStart(std::uint32_t Position, std::uint32_t TableEnd)
{
    const std::uint32_t Past = NearEnd(Position, TableEnd) ? Deflate::MaxDistance : Deflate::MaxDistance + 1;
    if (Position < Past + Deflate::WindowSize)
        return 0;
    return (Position - Past) / Deflate::WindowSize * Deflate::WindowSize;
}

} // namespace

TExactDeflateSettings ExactDeflateSettings(unsigned Threads)
{
    TExactDeflateSettings Settings;
    Settings.Threads = Threads;
    return Settings;
}

struct TExactDeflate::TChunk {
    enum class TGuess { None, Waiting, Running, Done };
    enum class TCoding { Waiting, Running, Done };

    TChunk(std::size_t ByteRoom, std::size_t UnitRoom)
        : Bytes(AllocateArray<unsigned char>(ByteRoom)), Units(AllocateArray<TSymbolUnit>(UnitRoom)),
          Parser(std::make_unique<TDeflateParser>())
    {
    }

    std::unique_ptr<unsigned char[]> Bytes;
    // Its symbols, and once they are coded the bits (CodingLead).
    std::unique_ptr<TSymbolUnit[]> Units;
    std::unique_ptr<TDeflateParser> Parser;

    // Its state, under the lock.
    bool InUse = false;
    std::uint64_t Index = 0;
    bool Ready = false;
    TGuess Guess = TGuess::None;
    bool RangeEnded = false;
    TCoding Coding = TCoding::Waiting;

    // Its input: the chunk itself is [Begin, End); Bytes holds
    // [BytesStart, BytesEnd). Final when BytesEnd is the table's end.
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
    std::uint32_t BytesStart = 0;
    std::uint32_t BytesEnd = 0;
    bool Final = false;
    bool Last = false;
    std::uint32_t TableEnd = 0; // the table's length where Final, else 0

    // Its list of symbols, from ListStart (its guess's start, or where the
    // true parse took it up) to ListEnd; Mark is its first boundary at or
    // past where the next chunk's guess starts.
    TSymbolCursor ListStart;
    TSymbolCursor ListEnd;
    TSymbolCursor Mark;
    bool Marked = false;

    // Its true symbols [TrueBegin, TrueEnd), after the Carried symbols of
    // the block still open before them, which start at CarryStart; the
    // first true one is symbol FirstSymbol of the stream. Its blocks are
    // Coded symbols from there, up to CodedEnd.
    TSymbolCursor TrueBegin;
    TSymbolCursor TrueEnd;
    std::size_t CarryUnits = 0;
    std::uint64_t Carried = 0;
    std::uint32_t CarryStart = 0;
    std::uint64_t FirstSymbol = 0;
    std::size_t CodedEnd = 0;
    std::uint64_t Coded = 0;

    // The table's length where known when its coding began, else 0: a
    // chunk coded before the end is known ends far from it.
    std::uint32_t CodedTableEnd = 0;
    TBitPiece Piece;
    uLong Adler = 1;

    std::uint32_t Stop(std::uint32_t Overlap) const
    {
        if (Last)
            return TableEnd;
        const std::uint32_t Past = End + Overlap;
        return Final && TableEnd < Past ? TableEnd : Past;
    }
};

class TExactDeflate::TWorker {
public:
    TBlockEncoder Encoder;
};

struct TExactDeflate::TTrue {
    explicit TTrue(std::uint32_t Span) : Agreement(Span) {}
    TParseAgreement Agreement;
    std::uint64_t Next = 0;
    bool Busy = false;
    unsigned FellBackInRow = 0;
    std::uint64_t PausedUntil = 0;
    std::uint64_t Pause = FirstPause;
};

struct TExactDeflate::TOut {
    TDeflateSink* Sink = nullptr;
    TBitStitch Stitch;
    uLong Adler = 1;
    std::uint64_t Next = 0;
    bool Busy = false;
    bool Done = false;
};

TExactDeflate::TExactDeflate(const TExactDeflateSettings& Settings)
    : FSettings(Settings), FPrefix(Settings.WarmUp + 65536), FSuffix(Settings.Overlap + 1024)
{
    FSettings.Threads = std::max(FSettings.Threads, 1u);
    FAreaSize = std::min<std::size_t>(FSettings.ChunkSize, 64 << 10);
    const std::size_t ByteRoom = std::size_t(FPrefix) + FSettings.ChunkSize + FSuffix;
    FUnitRoom = ListFirst + std::size_t(FSettings.WarmUp) + FSettings.ChunkSize + FSettings.Overlap + FSettings.Reach +
                4 * Deflate::MaxMatch;
    // Enough chunks for every thread and for the input the oldest waits for.
    const std::size_t Slots = FSettings.Threads + 3 + (FSuffix + FSettings.ChunkSize - 1) / FSettings.ChunkSize;
    // The areas fill a chunk exactly; and when the caller waits for a slot,
    // the chunk in it has all its input, so that it can be written.
    DeflateAssert(FSettings.ChunkSize % FAreaSize == 0, "the areas fill a chunk");
    DeflateAssert((Slots - 1) * FSettings.ChunkSize >= FSuffix, "the chunk whose slot is waited for has its input");
    try {
        for (std::size_t Slot = 0; Slot < Slots; ++Slot)
            FSlots.push_back(std::make_unique<TChunk>(ByteRoom, FUnitRoom));
        for (unsigned Worker = 0; Worker < FSettings.Threads; ++Worker)
            FWorkers.push_back(std::make_unique<TWorker>());
        FTrue = std::make_unique<TTrue>(FSettings.WarmUp + FSettings.Overlap + FSettings.Reach + 4 * Deflate::MaxMatch);
        FOut = std::make_unique<TOut>();
    } catch (const std::bad_alloc&) {
        throw EDeflateOutOfMemory();
    }
    // A thread that cannot be started, for want of the system's resources or
    // of the memory of its state, fails the engine; those already started
    // stop as it unwinds.
    for (unsigned Worker = 0; Worker < FSettings.Threads; ++Worker)
        if (!FThreads.Start([this, Worker] { Run(Worker); }))
            throw EDeflateOutOfMemory();
}

TExactDeflate::~TExactDeflate()
{
    Abandon();
}

TExactDeflate::TChunk& TExactDeflate::Slot(std::uint64_t Index) const
{
    return *FSlots[static_cast<std::size_t>(Index % FSlots.size())];
}

void TExactDeflate::Begin(TDeflateSink& Sink)
{
    const std::lock_guard<std::mutex> Guard(FLock);
    for (const std::unique_ptr<TChunk>& Chunk : FSlots)
        Chunk->InUse = false;
    FTrue->Next = 0;
    FTrue->Busy = false;
    FTrue->FellBackInRow = 0;
    FTrue->PausedUntil = 0;
    FTrue->Pause = FirstPause;
    FOut->Sink = &Sink;
    FOut->Stitch = TBitStitch();
    FOut->Adler = adler32(0, Z_NULL, 0);
    FOut->Next = 0;
    FOut->Busy = false;
    FOut->Done = false;
    FFigures = {};
    FFailure.Clear();
    FStopping = false;
    FEnded = false;
    FFinished = false;
    FTableEnd = 0;
    FTaken = 0;
    FFirstUnready = 0;
    OpenChunk(0);
}

// Under the lock, with the chunk before it (if any) filled: the chunk's
// state. Its bytes are the caller's until it is ready (CopyPrefix).
void TExactDeflate::OpenChunk(std::uint64_t Index)
{
    TChunk& Chunk = Slot(Index);
    Chunk.InUse = true;
    Chunk.Index = Index;
    Chunk.Ready = false;
    Chunk.Guess = TChunk::TGuess::None;
    Chunk.RangeEnded = false;
    Chunk.Coding = TChunk::TCoding::Waiting;
    Chunk.Begin = static_cast<std::uint32_t>(Index * FSettings.ChunkSize);
    Chunk.End = Chunk.Begin + FSettings.ChunkSize;
    Chunk.BytesStart = Chunk.Begin > FPrefix ? Chunk.Begin - FPrefix : 0;
    Chunk.BytesEnd = Chunk.Begin;
    Chunk.Final = false;
    Chunk.Last = false;
    Chunk.TableEnd = 0;
    Chunk.Marked = false;
    FFilling = Index;
    FArea = Chunk.Bytes.get() + (Chunk.Begin - Chunk.BytesStart);
}

// The bytes before the chunk being filled that its warm-up and matches
// read, from the chunk before it.
void TExactDeflate::CopyPrefix()
{
    TChunk& Chunk = Slot(FFilling);
    const TChunk& Before = Slot(FFilling - 1);
    std::memcpy(Chunk.Bytes.get(), Before.Bytes.get() + (Chunk.BytesStart - Before.BytesStart),
                Chunk.Begin - Chunk.BytesStart);
}

void TExactDeflate::Give(std::size_t Length, bool Finish)
{
    std::unique_lock<std::mutex> Lock(FLock);
    FFailure.Rethrow();
    Lock.unlock();

    // The new bytes are in the chunk being filled; the chunks before it
    // whose overlap reaches them take a copy.
    TChunk& Filling = Slot(FFilling);
    DeflateAssert(Length <= FAreaSize && (Finish || Length == FAreaSize), "a whole area but at the end");
    const std::uint32_t From = FTaken;
    FTaken += static_cast<std::uint32_t>(Length);
    Filling.BytesEnd = FTaken;
    for (std::uint64_t Index = FFirstUnready; Index < FFilling; ++Index) {
        TChunk& Before = Slot(Index);
        const std::uint32_t Start = std::max(From, Before.BytesEnd);
        const std::uint32_t Stop = std::min(FTaken, Before.End + FSuffix);
        if (Start < Stop) {
            std::memcpy(Before.Bytes.get() + (Start - Before.BytesStart),
                        Filling.Bytes.get() + (Start - Filling.BytesStart), Stop - Start);
            Before.BytesEnd = Stop;
        }
    }

    Lock.lock();
    MarkReady(Lock, Finish);
    if (Finish) {
        FChanged.wait(Lock, [this] { return FOut->Done || FFailure; });
        FFailure.Rethrow();
        FEnded = true;
        return;
    }
    if (FTaken == Filling.End) {
        FChanged.wait(Lock, [this] { return FFailure || !Slot(FFilling + 1).InUse; });
        FFailure.Rethrow();
        OpenChunk(FFilling + 1);
        Lock.unlock();
        CopyPrefix();
    } else {
        FArea = Filling.Bytes.get() + (FTaken - Filling.BytesStart);
    }
}

// Under the lock: the chunks whose input is whole become ready, each with a
// guess unless guessing is paused; at the end every chunk left.
void TExactDeflate::MarkReady(std::unique_lock<std::mutex>&, bool Finished)
{
    if (Finished) {
        FFinished = true;
        FTableEnd = FTaken;
        // A chunk opened when the one before filled, and given nothing.
        TChunk& Filling = Slot(FFilling);
        if (FFilling > 0 && Filling.Begin == FTaken) {
            Filling.InUse = false;
            --FFilling;
        }
        FLastChunk = FFilling;
    }
    for (; FFirstUnready <= FFilling; ++FFirstUnready) {
        TChunk& Chunk = Slot(FFirstUnready);
        if (!Finished && FTaken < Chunk.End + FSuffix)
            break;
        if (Finished && Chunk.BytesEnd >= FTableEnd) {
            Chunk.Final = true;
            Chunk.TableEnd = FTableEnd;
            Chunk.BytesEnd = FTableEnd;
        }
        if (Finished && Chunk.Index == FLastChunk) {
            Chunk.Last = true;
            Chunk.End = FTableEnd;
        }
        Chunk.Ready = true;
        ++FFigures.Chunks;
        if (Chunk.Index == 0)
            Chunk.Guess = TChunk::TGuess::None;
        else if (Chunk.Index < FTrue->PausedUntil) {
            Chunk.Guess = TChunk::TGuess::None;
            ++FFigures.Paused;
        } else
            Chunk.Guess = TChunk::TGuess::Waiting;
    }
    FWork.notify_all();
}

void TExactDeflate::Abandon() noexcept
{
    std::unique_lock<std::mutex> Lock(FLock);
    if (FEnded)
        return;
    FStopping = true;
    FWork.notify_all();
    FChanged.wait(Lock, [this] { return FBusy == 0; });
    FEnded = true;
}

TExactDeflateFigures TExactDeflate::Figures() const
{
    const std::lock_guard<std::mutex> Guard(FLock);
    return FFigures;
}

void TExactDeflate::Run(unsigned Worker)
{
    std::unique_lock<std::mutex> Lock(FLock);
    while (!FQuit) {
        if (!Work(Lock, Worker))
            FWork.wait(Lock);
    }
}

// Under the lock: runs Task with the lock let go, as one of the jobs under
// way (FBusy). Its failure, the stream's first, ends the stream: no job
// starts after it. Whoever waits is told once the lock is let go, when the
// state after the job is there too. True when Task succeeded.
template <class TTask>
bool TExactDeflate::RunJob(std::unique_lock<std::mutex>& Lock, TTask&& Task)
{
    ++FBusy;
    const std::exception_ptr Failure = RunUnlocked(Lock, Task);
    --FBusy;
    if (FFailure.Keep(Failure))
        FStopping = true;
    FWork.notify_all();
    FChanged.notify_all();
    return !Failure;
}

// Under the lock: runs the first job that can run, if any.
bool TExactDeflate::Work(std::unique_lock<std::mutex>& Lock, unsigned Worker)
{
    if (FStopping || FEnded)
        return false;

    // The true parse: everything after it waits for it.
    TChunk& Next = Slot(FTrue->Next);
    if (!FTrue->Busy && Next.InUse && Next.Index == FTrue->Next && Next.Ready &&
        (Next.Guess == TChunk::TGuess::None || Next.Guess == TChunk::TGuess::Done)) {
        FTrue->Busy = true;
        bool Met = false;
        const bool Done = RunJob(Lock, [&] { Met = ParseTrue(Next); });
        FTrue->Busy = false;
        if (!Done)
            return true;
        if (Next.Index > 0)
            Slot(Next.Index - 1).RangeEnded = true;
        if (Next.Last)
            Next.RangeEnded = true;
        ++FTrue->Next;
        if (Next.Guess != TChunk::TGuess::Done)
            return true;
        ++FFigures.Guessed;
        if (Met) {
            FTrue->FellBackInRow = 0;
            FTrue->Pause = FirstPause;
            return true;
        }
        ++FFigures.FellBack;
        if (++FTrue->FellBackInRow >= 2) {
            // Guessing is paused: the guesses not begun are not made.
            FTrue->PausedUntil = FFirstUnready + FTrue->Pause;
            FTrue->Pause = std::min(FTrue->Pause * 2, LongestPause);
            for (std::uint64_t Index = FTrue->Next; Index < FFirstUnready; ++Index) {
                TChunk& Chunk = Slot(Index);
                if (Chunk.Guess == TChunk::TGuess::Waiting) {
                    Chunk.Guess = TChunk::TGuess::None;
                    ++FFigures.Paused;
                }
            }
        }
        return true;
    }

    // The oldest chunk whose blocks can be coded.
    for (std::uint64_t Index = FOut->Next; Index < FOut->Next + FSlots.size(); ++Index) {
        TChunk& Chunk = Slot(Index);
        if (!Chunk.InUse || Chunk.Index != Index)
            break;
        if (Chunk.RangeEnded && Chunk.Coding == TChunk::TCoding::Waiting) {
            Chunk.Coding = TChunk::TCoding::Running;
            Chunk.CodedTableEnd = FFinished ? FTableEnd : 0;
            if (RunJob(Lock, [&] { Encode(Chunk, Worker); })) {
                Chunk.Coding = TChunk::TCoding::Done;
                WriteOut(Lock);
            }
            return true;
        }
    }

    // The oldest guess.
    for (std::uint64_t Index = FTrue->Next; Index < FTrue->Next + FSlots.size(); ++Index) {
        TChunk& Chunk = Slot(Index);
        if (!Chunk.InUse || Chunk.Index != Index || !Chunk.Ready)
            break;
        if (Chunk.Guess == TChunk::TGuess::Waiting) {
            Chunk.Guess = TChunk::TGuess::Running;
            if (RunJob(Lock, [&] { ParseGuess(Chunk); }))
                Chunk.Guess = TChunk::TGuess::Done;
            return true;
        }
    }
    return false;
}

// Under the lock: writes the coded chunks that are next, while no other
// thread does.
void TExactDeflate::WriteOut(std::unique_lock<std::mutex>& Lock)
{
    while (!FOut->Busy && !FStopping) {
        TChunk& Chunk = Slot(FOut->Next);
        if (!Chunk.InUse || Chunk.Index != FOut->Next || Chunk.Coding != TChunk::TCoding::Done)
            return;
        FOut->Busy = true;
        const bool Written = RunJob(Lock, [&] { Write(Chunk); });
        FOut->Busy = false;
        if (!Written)
            return;
        FOut->Done = Chunk.Last;
        Chunk.InUse = false;
        ++FOut->Next;
    }
}

// Parses List on to Stop with its parser over Source's bytes, noting its
// mark on the way.
void TExactDeflate::ParseList(TChunk& List, const TChunk& Source, std::uint32_t Stop)
{
    TDeflateParser& Parser = *List.Parser;
    const TParseInput Input{Source.Bytes.get(), Source.BytesStart, Source.BytesEnd, Source.Final};
    const std::uint32_t NextGuess = List.End > FSettings.WarmUp ? List.End - FSettings.WarmUp : 0;
    const auto Parse = [&](std::uint32_t To) {
        if (Parser.Position() >= To)
            return;
        DeflateAssert(List.ListEnd.Unit + (To - Parser.Position()) + Deflate::MaxMatch <= FUnitRoom,
                      "room for the symbols");
        const TParsed Made = Parser.Parse(Input, To, List.Units.get() + List.ListEnd.Unit);
        List.ListEnd.Unit += Made.Units;
        List.ListEnd.Symbol += Made.Symbols;
        List.ListEnd.Position = Parser.Position();
    };
    if (!List.Marked && Stop >= NextGuess) {
        Parse(NextGuess);
        List.Mark = List.ListEnd;
        List.Marked = true;
    }
    Parse(Stop);
}

void TExactDeflate::ParseGuess(TChunk& Chunk)
{
    const std::uint32_t Start = Chunk.Begin > FSettings.WarmUp ? Chunk.Begin - FSettings.WarmUp : 0;
    Chunk.Parser->Restart(Start);
    Chunk.ListStart = {ListFirst, 0, Start};
    Chunk.ListEnd = Chunk.ListStart;
    Chunk.Marked = false;
    ParseList(Chunk, Chunk, Chunk.Stop(FSettings.Overlap));
}

bool TExactDeflate::ParseTrue(TChunk& Chunk)
{
    bool Met = false;
    if (Chunk.Index == 0) {
        Chunk.Parser->Restart(0);
        Chunk.ListStart = {ListFirst, 0, 0};
        Chunk.ListEnd = Chunk.ListStart;
        Chunk.Marked = false;
        ParseList(Chunk, Chunk, Chunk.Stop(FSettings.Overlap));
        Chunk.TrueBegin = Chunk.ListStart;
        Chunk.CarryUnits = 0;
        Chunk.Carried = 0;
        Chunk.CarryStart = 0;
        Chunk.FirstSymbol = 0;
    } else {
        TChunk& Before = Slot(Chunk.Index - 1);
        if (Chunk.Guess == TChunk::TGuess::Done) {
            // The true list is read from where the guess starts, or from its
            // own true start if that is later: the symbols before it have
            // given way to those carried ahead of it.
            TParseAgreement& Agreement = FTrue->Agreement;
            const TSymbolCursor& From =
                Before.Mark.Position >= Before.TrueBegin.Position ? Before.Mark : Before.TrueBegin;
            Agreement.Begin(From, Chunk.ListStart, Before.TrueBegin.Position, Chunk.TableEnd);
            const std::uint32_t Limit = std::min(Before.ListEnd.Position + FSettings.Reach, Chunk.ListEnd.Position);
            for (;;) {
                if (Agreement.Advance(Before.Units.get(), Before.ListEnd.Unit, Chunk.Units.get(), Chunk.ListEnd.Unit,
                                      Before.ListEnd.Position)) {
                    Met = true;
                    break;
                }
                if (Before.ListEnd.Position >= Limit)
                    break;
                ParseList(Before, Chunk, std::min(Before.ListEnd.Position + ReachStep, Limit));
            }
            if (Met) {
                Before.TrueEnd = Agreement.TrueAt();
                Chunk.TrueBegin = Agreement.GuessAt();
            }
        }
        if (!Met) {
            // The true parse goes on through this chunk itself.
            Before.TrueEnd = Before.ListEnd;
            std::swap(Before.Parser, Chunk.Parser);
            Chunk.ListStart = {ListFirst, 0, Before.ListEnd.Position};
            Chunk.ListEnd = Chunk.ListStart;
            Chunk.Marked = false;
            ParseList(Chunk, Chunk, Chunk.Stop(FSettings.Overlap));
            Chunk.TrueBegin = Chunk.ListStart;
        }
        EndRange(Before, Chunk);
    }
    if (Chunk.Last) {
        Chunk.TrueEnd = Chunk.ListEnd;
        Chunk.CodedEnd = Chunk.ListEnd.Unit;
        Chunk.Coded = Chunk.Carried + (Chunk.ListEnd.Symbol - Chunk.TrueBegin.Symbol);
    }
    return Met;
}

// The true symbols of Previous end where those of Next begin: Previous's
// whole blocks are its to code, the rest go ahead of Next's.
void TExactDeflate::EndRange(TChunk& Previous, TChunk& Next)
{
    const std::uint64_t Count = Previous.TrueEnd.Symbol - Previous.TrueBegin.Symbol;
    const std::uint64_t First = Previous.FirstSymbol + Count;
    const std::uint64_t Open = First % Deflate::SymbolsPerBlock;
    const TSymbolUnit* const Units = Previous.Units.get();
    const std::size_t Floor = Previous.TrueBegin.Unit - Previous.CarryUnits;
    std::size_t Unit = Previous.TrueEnd.Unit;
    std::uint32_t Bytes = 0;
    // Back over the open block: a symbol ends in a literal unless the unit
    // two before its end starts a match.
    for (std::uint64_t Symbol = 0; Symbol < Open; ++Symbol) {
        if (Unit >= Floor + 2 && IsMatch(Units[Unit - 2])) {
            Bytes += MatchLength(Units[Unit - 2]);
            Unit -= 2;
        } else {
            Bytes += 1;
            Unit -= 1;
        }
    }
    DeflateAssert(Unit >= Floor, "the open block lies in the chunk's symbols");
    const std::size_t CarryUnits = Previous.TrueEnd.Unit - Unit;
    DeflateAssert(CarryUnits <= CarryRoom && Next.TrueBegin.Unit >= CodingLead + CarryUnits,
                  "room for the carried symbols");
    std::memcpy(Next.Units.get() + (Next.TrueBegin.Unit - CarryUnits), Units + Unit, CarryUnits * sizeof(TSymbolUnit));
    Next.CarryUnits = CarryUnits;
    Next.Carried = Open;
    Next.CarryStart = Previous.TrueEnd.Position - Bytes;
    Next.FirstSymbol = First;
    Previous.CodedEnd = Unit;
    Previous.Coded = Previous.Carried + Count - Open;
}

const unsigned char* TExactDeflate::InputAt(const TChunk& Chunk, std::uint32_t Position, std::uint32_t Length) const
{
    if (Position >= Chunk.BytesStart && Position + Length <= Chunk.BytesEnd)
        return Chunk.Bytes.get() + (Position - Chunk.BytesStart);
    // A block that ends past this chunk's bytes lies in the next one's.
    const TChunk& After = Slot(Chunk.Index + 1);
    if (!Chunk.Last && Position >= After.BytesStart && Position + Length <= After.BytesEnd)
        return After.Bytes.get() + (Position - After.BytesStart);
    throw EDeflateFault();
}

void TExactDeflate::Encode(TChunk& Chunk, unsigned Worker)
{
    TBlockEncoder& Encoder = FWorkers[Worker]->Encoder;
    unsigned char* const Bits = reinterpret_cast<unsigned char*>(Chunk.Units.get());
    TBitWriter Out(Bits);
    const TSymbolUnit* Units = Chunk.Units.get() + (Chunk.TrueBegin.Unit - Chunk.CarryUnits);
    std::uint64_t Left = Chunk.Coded;
    std::uint32_t Position = Chunk.CarryStart;
    for (;;) {
        // Every block but the last holds SymbolsPerBlock; the last what is left.
        const bool Last = Chunk.Last && Left < Deflate::SymbolsPerBlock;
        if (!Last && Left < Deflate::SymbolsPerBlock)
            break;
        const std::size_t Count = Last ? static_cast<std::size_t>(Left) : Deflate::SymbolsPerBlock;
        DeflateAssert(Out.BitCount() / 8 + CodingLead * sizeof(TSymbolUnit) <=
                          static_cast<std::size_t>(Units - Chunk.Units.get()) * sizeof(TSymbolUnit),
                      "the coding stays behind the symbols it reads");
        const TBlockEncoder::TMeasure Measure = Encoder.Measure(Units, Count);
        const std::uint32_t TableEnd = Chunk.CodedTableEnd;
        const std::uint32_t Window =
            Last ? WindowStart(TableEnd, TableEnd) : WindowStart(Position + Measure.LastSymbol, TableEnd);
        const unsigned char* const Stored = Position >= Window ? InputAt(Chunk, Position, Measure.Bytes) : nullptr;
        Encoder.Write(Units, Measure, Stored, Last, Out);
        Units += Measure.Units;
        Left -= Count;
        Position += Measure.Bytes;
        if (Last)
            break;
    }
    DeflateAssert(Left == 0 && Units == Chunk.Units.get() + Chunk.CodedEnd, "the blocks end where the symbols do");
    DeflateAssert(!Chunk.Last || Position == Chunk.End, "the last block ends at the table's end");
    Out.Flush();
    DeflateAssert(Out.BitCount() / 8 <= FUnitRoom * sizeof(TSymbolUnit), "the coding stays in its chunk");
    Chunk.Piece = {Bits, Out.BitCount(), Out.MarkBits(), Out.Aligned()};
    Chunk.Adler = adler32(adler32(0, Z_NULL, 0), Chunk.Bytes.get() + (Chunk.Begin - Chunk.BytesStart),
                          static_cast<uInt>(Chunk.End - Chunk.Begin));
}

void TExactDeflate::Write(TChunk& Chunk)
{
    const auto Emit = [this](const unsigned char* Data, std::size_t Length) { FOut->Sink->Emit(Data, Length); };
    if (Chunk.Index == 0) {
        // The zlib header of level 1 with a 32 KiB window.
        const unsigned char Header[2] = {0x78, 0x01};
        Emit(Header, sizeof Header);
    }
    FOut->Stitch.Append(Chunk.Piece, Emit);
    FOut->Adler = adler32_combine(FOut->Adler, Chunk.Adler, static_cast<z_off_t>(Chunk.End - Chunk.Begin));
    if (!Chunk.Last)
        return;
    FOut->Stitch.Finish(Emit);
    const unsigned char Trailer[4] = {
        static_cast<unsigned char>(FOut->Adler >> 24), static_cast<unsigned char>(FOut->Adler >> 16),
        static_cast<unsigned char>(FOut->Adler >> 8), static_cast<unsigned char>(FOut->Adler)};
    Emit(Trailer, sizeof Trailer);
}

} // namespace Zandorvik
