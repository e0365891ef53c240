#include "TableCheck.h"

#include "ContainerOpening.h"
#include "Failures.h"
#include "LittleEndian.h"
#include "PackEntries.h"
#include "TableFile.h"
#include "WorkingMemory.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace Zandorvik {

const char* CheckOutcomeText(TCheckOutcome Outcome)
{
    switch (Outcome) {
    case TCheckOutcome::FileMissing:
        return FileMissingText;
    case TCheckOutcome::NotAvailable:
        return NotAvailableText;
    case TCheckOutcome::UpToDate:
        return "up to date";
    case TCheckOutcome::Differs:
        return "differs from its container";
    case TCheckOutcome::NoTable:
        return "no table";
    case TCheckOutcome::TableDamaged:
        return "table is damaged";
    case TCheckOutcome::Cancelled:
        break;
    }
    return "";
}

namespace {

constexpr std::size_t ChunkSize = 256 * 1024;

// The body of a .tbl, inflated a piece at a time as it is asked for. A
// stream that zlib refuses, that ends before its bytes do or that goes on
// past them is damaged, and so is a body longer than its header says; a
// damaged body yields nothing more.
class TInflatedBody {
public:
    TInflatedBody(TFileHandle& Table, std::int64_t CompressedLength, std::int64_t PackedLength)
        : FTable(Table), FInputLeft(CompressedLength), FPackedLength(PackedLength), FInput(ChunkSize)
    {
        const int Status = inflateInit(&FEngine);
        if (Status == Z_MEM_ERROR)
            throw EOutOfMemory();
        if (Status != Z_OK)
            throw ECompressionError();
    }
    ~TInflatedBody() { inflateEnd(&FEngine); }
    TInflatedBody(const TInflatedBody&) = delete;
    TInflatedBody& operator=(const TInflatedBody&) = delete;

    // Up to Count bytes of the body; fewer only at its end or where it is
    // damaged. One byte past the header's length is inflated at the most,
    // to tell a longer body from one that ends there.
    std::size_t Read(unsigned char* Buffer, std::size_t Count)
    {
        const std::int64_t Left = FPackedLength + 1 - FInflated;
        if (Left <= 0)
            return 0;
        const uInt Wanted = static_cast<uInt>(
            std::min<std::int64_t>(static_cast<std::int64_t>(std::min<std::size_t>(Count, UINT_MAX)), Left));
        FEngine.next_out = Buffer;
        FEngine.avail_out = Wanted;
        while (FEngine.avail_out > 0 && !FEnded && !FDamaged) {
            if (FEngine.avail_in == 0 && FInputLeft > 0)
                FillInput();
            switch (inflate(&FEngine, Z_NO_FLUSH)) {
            case Z_OK:
                break;
            case Z_STREAM_END:
                Finish();
                break;
            case Z_MEM_ERROR:
                throw EOutOfMemory();
            case Z_BUF_ERROR:
                // No progress with all input taken: the stream stops short.
                FDamaged = true;
                break;
            default: // a data error, or a dictionary the .tbl cannot have
                FDamaged = true;
                break;
            }
        }
        const std::size_t Got = Wanted - FEngine.avail_out;
        FInflated += static_cast<std::int64_t>(Got);
        if (FInflated > FPackedLength) {
            FDamaged = true;
            return Got - 1;
        }
        return Got;
    }

    // The whole stream was read and ended exactly at the last byte.
    bool Sound() const { return FEnded && !FDamaged; }
    std::int64_t Inflated() const { return FInflated; }

private:
    void FillInput()
    {
        const std::size_t Wanted = static_cast<std::size_t>(std::min<std::int64_t>(FInputLeft, FInput.Size()));
        std::size_t Got = 0;
        while (Got < Wanted) {
            const std::size_t Part =
                FTable.ReadAt(FOffset + static_cast<std::int64_t>(Got), FInput.Data() + Got, Wanted - Got);
            if (Part == 0)
                throw EReadError();
            Got += Part;
        }
        FOffset += static_cast<std::int64_t>(Got);
        FInputLeft -= static_cast<std::int64_t>(Got);
        FEngine.next_in = FInput.Data();
        FEngine.avail_in = static_cast<uInt>(Got);
    }

    void Finish()
    {
        FEnded = true;
        if (FEngine.avail_in > 0 || FInputLeft > 0)
            FDamaged = true; // bytes after the end of the stream
    }

    TFileHandle& FTable;
    std::int64_t FOffset = static_cast<std::int64_t>(TableHeaderSize);
    std::int64_t FInputLeft;
    std::int64_t FPackedLength;
    TWorkingMemory FInput;
    z_stream FEngine{};
    bool FEnded = false;
    bool FDamaged = false;
    std::int64_t FInflated = 0;
};

// The body inflated a chunk ahead of the walk that compares it, on a thread
// of its own for a table larger than a chunk, so that inflating overlaps the
// walk as compressing does in a rebuild; a smaller table is inflated whole,
// into one chunk of its size, on the walk's thread. Two chunks: the walk
// compares one while the thread fills the other. The thread takes chunk
// FFilled % 2 once the walk has let it go (FFilled - FReleased < 2); the
// walk takes chunk FTaken % 2 once it is filled (FFilled > FTaken), and lets
// go of the one it held when it asks for the next. The thread ends at the
// body's end, at its first failure, which the walk's next request raises,
// or when told to stop.
class TBodyAhead {
public:
    // PackedLength is the header's: the body yields one byte more at the most.
    TBodyAhead(TInflatedBody& Body, std::int64_t PackedLength)
        : FBody(Body), FChunks{TWorkingMemory(ChunkFor(PackedLength)),
                               TWorkingMemory(Threaded(PackedLength) ? ChunkSize : 0)}
    {
        if (!Threaded(PackedLength))
            return;
        try {
            FThread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread to be had: the walk inflates its chunks itself.
        }
    }
    ~TBodyAhead()
    {
        if (!FThread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> Lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    TBodyAhead(const TBodyAhead&) = delete;
    TBodyAhead& operator=(const TBodyAhead&) = delete;

    // The next inflated bytes of the body, valid until the next call; none
    // at its end or where it is damaged.
    std::pair<const unsigned char*, std::size_t> Next()
    {
        if (!FThread.joinable())
            return {FChunks[0].Data(), FBody.Read(FChunks[0].Data(), FChunks[0].Size())};
        std::unique_lock<std::mutex> Lock(FLock);
        FReleased = FTaken;
        FChanged.notify_all();
        FChanged.wait(Lock, [this] { return FFilled > FTaken || FEnded; });
        if (FFilled == FTaken) {
            if (FFailure)
                std::rethrow_exception(FFailure);
            return {nullptr, 0};
        }
        const std::size_t Index = FTaken++ % 2;
        return {FChunks[Index].Data(), FSizes[Index]};
    }

    // Inflates what is left, so that a damage behind the first difference is
    // still found. The body may be asked how it ended once this returns.
    void Drain()
    {
        while (Next().second > 0) {
        }
    }

private:
    static bool Threaded(std::int64_t PackedLength) { return PackedLength > static_cast<std::int64_t>(ChunkSize); }
    static std::size_t ChunkFor(std::int64_t PackedLength)
    {
        return Threaded(PackedLength) ? ChunkSize : static_cast<std::size_t>(PackedLength) + 1;
    }

    void Run()
    {
        for (;;) {
            std::unique_lock<std::mutex> Lock(FLock);
            FChanged.wait(Lock, [this] { return FStop || FFilled - FReleased < 2; });
            if (FStop)
                return;
            const std::size_t Index = FFilled % 2;
            Lock.unlock();
            std::size_t Got = 0;
            std::exception_ptr Failure;
            try {
                Got = FBody.Read(FChunks[Index].Data(), FChunks[Index].Size());
            } catch (...) {
                Failure = std::current_exception();
            }
            Lock.lock();
            if (Got == 0) {
                FFailure = Failure;
                FEnded = true;
            } else {
                FSizes[Index] = Got;
                ++FFilled;
            }
            FChanged.notify_all();
            if (FEnded)
                return;
        }
    }

    TInflatedBody& FBody;
    TWorkingMemory FChunks[2];
    std::size_t FSizes[2] = {};
    std::mutex FLock;
    std::condition_variable FChanged;
    std::size_t FFilled = 0;
    std::size_t FTaken = 0;
    std::size_t FReleased = 0;
    bool FEnded = false;
    bool FStop = false;
    std::exception_ptr FFailure;
    std::thread FThread;
};

// The observer of a check's walk: tells the caller's observer all, and
// keeps which entry the walk is packing, for a difference to be told where.
class TCheckWalk : public TRebuildObserver {
public:
    explicit TCheckWalk(TRebuildObserver* Observer) : FObserver(Observer) {}

    bool Progress(const TRebuildProgress& Progress) override { return !FObserver || FObserver->Progress(Progress); }
    void WalkStarted(const TContainerKind& Kind, std::int32_t Count, std::int64_t ContainerSize) override
    {
        FHere.Count = Count;
        if (FObserver)
            FObserver->WalkStarted(Kind, Count, ContainerSize);
    }
    void EntryVisited(const TVisitedEntry& Entry) override
    {
        FHere.Entry = Entry.Number;
        FHere.Offset = Entry.Offset;
        if (FObserver)
            FObserver->EntryVisited(Entry);
    }
    // Where the walk is packing now.
    const TTableDifference& Here() const { return FHere; }

private:
    TRebuildObserver* FObserver;
    TTableDifference FHere;
};

// The sink the walk writes its packed table to: each byte is compared with
// the next byte of the .tbl's body, if there is a sound one to compare with.
// The body comes a chunk at a time: asked for an entry's few bytes at a
// time, inflate would never run its fast loop. The sink takes no more than a
// rebuild's compression does, so that a container whose table would pass
// the cap fails here as it fails there, and as soon.
class TComparingSink : public TStream {
public:
    TComparingSink(TBodyAhead* Body, const TCheckWalk& Walk) : FBody(Body), FWalk(Walk) {}

    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void* Buffer, std::size_t Count) override
    {
        if (static_cast<std::uint64_t>(Count) > static_cast<std::uint64_t>(MaxTableLength - FTaken))
            throw EOutOfMemory(MemoryStreamExpandMessage);
        FTaken += static_cast<std::int64_t>(Count);
        const auto* Bytes = static_cast<const unsigned char*>(Buffer);
        for (std::size_t Done = 0; FBody && !FDiffers && Done < Count;) {
            if (FAt == FExpected.second) {
                FExpected = FBody->Next();
                FAt = 0;
            }
            const std::size_t Part = std::min(Count - Done, FExpected.second - FAt);
            if (Part == 0 || std::memcmp(FExpected.first + FAt, Bytes + Done, Part) != 0) {
                FDiffers = true;
                FDifference = FWalk.Here();
            }
            FAt += Part;
            Done += Part;
        }
        return Count;
    }
    // The position is the count of bytes taken in.
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return FTaken; }
    std::int64_t Size() override { return FTaken; }

    bool Differs() const { return FDiffers; }
    const TTableDifference& Difference() const { return FDifference; }

private:
    TBodyAhead* FBody;
    const TCheckWalk& FWalk;
    TTableDifference FDifference;
    // The body's bytes the walk compares now, and how far it has come in them.
    std::pair<const unsigned char*, std::size_t> FExpected{nullptr, 0};
    std::size_t FAt = 0;
    std::int64_t FTaken = 0;
    bool FDiffers = false;
};

struct TTableHeader {
    std::int64_t CompressedLength;
    std::int64_t PackedLength;
};

// The header, when it gives the size of the stream that follows it.
std::optional<TTableHeader> ReadHeader(TFileHandle& Table)
{
    const std::int64_t Size = Table.Size();
    unsigned char Bytes[TableHeaderSize];
    if (Size < static_cast<std::int64_t>(TableHeaderSize))
        return std::nullopt;
    if (Table.ReadAt(0, Bytes, sizeof Bytes) != sizeof Bytes)
        throw EReadError();
    const TTableHeader Header{static_cast<std::uint32_t>(ReadInt32LE(Bytes)),
                              static_cast<std::uint32_t>(ReadInt32LE(Bytes + 4))};
    // No rebuild writes a packed length past the cap, which a reader of the
    // signed lengths would take for a negative one.
    if (Header.CompressedLength != Size - static_cast<std::int64_t>(TableHeaderSize) ||
        Header.PackedLength > MaxTableLength)
        return std::nullopt;
    return Header;
}

TCheckOutcome Check(const TContainerPaths& Paths, TRebuildObserver* Observer, TFileSystem& Files,
                    TCheckFindings& Findings)
{
    const TOpenedContainer Opened = OpenContainerOf(Files, Paths.Container);
    if (Opened.Outcome == TOpening::FileMissing)
        return TCheckOutcome::FileMissing;
    if (Opened.Outcome == TOpening::NotAvailable) {
        Findings.Detail = Opened.Detail;
        return TCheckOutcome::NotAvailable;
    }

    // The walk runs whatever the .tbl holds, so that a container that would
    // fail its rebuild is reported as the rebuild reports it.
    const std::string& TablePath = Paths.Table;
    const bool HasTable = Files.FileExists(TablePath);
    std::unique_ptr<TFileHandle> Table;
    std::optional<TTableHeader> Header;
    std::optional<TInflatedBody> Body;
    std::optional<TBodyAhead> Ahead;
    if (HasTable) {
        Table = Files.OpenForReading(TablePath);
        Header = ReadHeader(*Table);
        if (Header) {
            Body.emplace(*Table, Header->CompressedLength, Header->PackedLength);
            Ahead.emplace(*Body, Header->PackedLength);
            Findings.TableCompressedLength = Header->CompressedLength;
            Findings.TablePackedLength = Header->PackedLength;
        }
    }
    TCheckWalk Walk(Observer);
    TComparingSink Sink(Ahead ? &*Ahead : nullptr, Walk);
    try {
        PackEntries(*Opened.Stream, Opened.Kind, Sink, &Walk, TLookAhead{MaxTableLength});
    } catch (const ECancelled&) {
        return TCheckOutcome::Cancelled;
    }
    Findings.PackedLength = Sink.Size();

    if (!HasTable)
        return TCheckOutcome::NoTable;
    if (!Body)
        return TCheckOutcome::TableDamaged;
    Ahead->Drain();
    if (!Body->Sound() || Body->Inflated() != Header->PackedLength)
        return TCheckOutcome::TableDamaged;
    if (Sink.Differs()) {
        Findings.Difference = Sink.Difference();
        return TCheckOutcome::Differs;
    }
    if (Body->Inflated() != Sink.Size()) {
        Findings.Difference = Walk.Here();
        Findings.Difference->PastTheEnd = true;
        return TCheckOutcome::Differs;
    }
    return TCheckOutcome::UpToDate;
}

} // namespace

std::string DescribeDifference(const TTableDifference& Difference)
{
    if (Difference.PastTheEnd)
        return "the .tbl's table goes on past the container's last entry";
    if (Difference.Entry == 0)
        return "they first differ in the entry count";
    return "they first differ at entry " + std::to_string(Difference.Entry) + " of " +
           std::to_string(Difference.Count) + ", at " + OffsetText(Difference.Offset);
}

std::string CheckFindingsText(TCheckOutcome Outcome, const TCheckFindings& Findings)
{
    std::string Text = CheckOutcomeText(Outcome);
    if (Outcome == TCheckOutcome::Differs && Findings.Difference)
        Text += "; " + DescribeDifference(*Findings.Difference);
    if (Outcome == TCheckOutcome::NotAvailable && !Findings.Detail.empty())
        Text += " " + Findings.Detail;
    return Text;
}

TCheckOutcome CheckTable(const TContainerPaths& Paths, TRebuildObserver* Observer, TCheckFindings* Findings)
{
    return CheckTable(Paths, Observer, SystemFiles(), Findings);
}

TCheckOutcome CheckTable(const TContainerPaths& Paths, TRebuildObserver* Observer, TFileSystem& Files,
                         TCheckFindings* Findings)
{
    return MapAllocationFailure([&] {
        TCheckFindings Found;
        const TCheckOutcome Outcome = Check(Paths, Observer, Files, Found);
        if (Findings)
            *Findings = Found;
        return Outcome;
    });
}

} // namespace Zandorvik
