#include "TableCheck.h"

#include "ContainerOpening.h"
#include "Failures.h"
#include "LittleEndian.h"
#include "PackEntries.h"
#include "RebuildCommand.h"
#include "TableFile.h"
#include "WorkingMemory.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace Zandorvik {

const char* CheckOutcomeText(TCheckOutcome Outcome)
{
    switch (Outcome) {
    case TCheckOutcome::FileMissing:
        return OutcomeMessage(TRebuildOutcome::FileMissing).Text;
    case TCheckOutcome::NotAvailable:
        return OutcomeMessage(TRebuildOutcome::NotAvailable).Text;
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

    // Inflates what is left, so that a damage behind the first difference is
    // still found.
    void Drain(TWorkingMemory& Scratch)
    {
        while (Read(Scratch.Data(), Scratch.Size()) > 0) {
        }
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
// It takes no more than a rebuild's compression does, so that a container
// whose table would pass the cap fails here as it fails there, and as soon.
class TComparingSink : public TStream {
public:
    TComparingSink(TInflatedBody* Body, const TCheckWalk& Walk) : FBody(Body), FWalk(Walk), FExpected(ChunkSize) {}

    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void* Buffer, std::size_t Count) override
    {
        if (static_cast<std::uint64_t>(Count) > static_cast<std::uint64_t>(MaxTableLength - FTaken))
            throw EOutOfMemory(MemoryStreamExpandMessage);
        FTaken += static_cast<std::int64_t>(Count);
        const auto* Bytes = static_cast<const unsigned char*>(Buffer);
        for (std::size_t Done = 0; FBody && !FDiffers && Done < Count;) {
            const std::size_t Part = std::min(Count - Done, FExpected.Size());
            const std::size_t Got = FBody->Read(FExpected.Data(), Part);
            if (Got < Part || std::memcmp(FExpected.Data(), Bytes + Done, Part) != 0) {
                FDiffers = true;
                FDifference = FWalk.Here();
            }
            Done += Part;
        }
        return Count;
    }
    // The position is the count of bytes taken in.
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return FTaken; }
    std::int64_t Size() override { return FTaken; }

    bool Differs() const { return FDiffers; }
    const TTableDifference& Difference() const { return FDifference; }
    TWorkingMemory& Scratch() { return FExpected; }

private:
    TInflatedBody* FBody;
    const TCheckWalk& FWalk;
    TTableDifference FDifference;
    TWorkingMemory FExpected;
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

TCheckOutcome Check(const std::string& ContainerPath, TRebuildObserver* Observer, TFileSystem& Files,
                    TCheckFindings& Findings)
{
    const TOpenedContainer Opened = OpenContainerOf(Files, ContainerPath);
    if (Opened.Outcome == TOpening::FileMissing)
        return TCheckOutcome::FileMissing;
    if (Opened.Outcome == TOpening::NotAvailable)
        return TCheckOutcome::NotAvailable;

    // The walk runs whatever the .tbl holds, so that a container that would
    // fail its rebuild is reported as the rebuild reports it.
    const std::string TablePath = TableFileName(ContainerPath);
    const bool HasTable = Files.FileExists(TablePath);
    std::unique_ptr<TFileHandle> Table;
    std::optional<TTableHeader> Header;
    std::optional<TInflatedBody> Body;
    if (HasTable) {
        Table = Files.OpenForReading(TablePath);
        Header = ReadHeader(*Table);
        if (Header) {
            Body.emplace(*Table, Header->CompressedLength, Header->PackedLength);
            Findings.TableCompressedLength = Header->CompressedLength;
            Findings.TablePackedLength = Header->PackedLength;
        }
    }
    TCheckWalk Walk(Observer);
    TComparingSink Sink(Body ? &*Body : nullptr, Walk);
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
    Body->Drain(Sink.Scratch());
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

TCheckOutcome CheckTable(const std::string& ContainerPath, TRebuildObserver* Observer, TCheckFindings* Findings)
{
    return CheckTable(ContainerPath, Observer, SystemFiles(), Findings);
}

TCheckOutcome CheckTable(const std::string& ContainerPath, TRebuildObserver* Observer, TFileSystem& Files,
                         TCheckFindings* Findings)
{
    return MapAllocationFailure([&] {
        TCheckFindings Found;
        const TCheckOutcome Outcome = Check(ContainerPath, Observer, Files, Found);
        if (Findings)
            *Findings = Found;
        return Outcome;
    });
}

} // namespace Zandorvik
