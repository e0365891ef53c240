// zandorvik-bench: rebuilds two generated containers, one of large entries and
// one of a million tiny ones, and sets the rebuild's wall time against a bare
// zlib level-1 deflate of the same packed table, and its peak memory against
// the two buffers it must hold. Prints PASS or MISS per goal; exits 1 only when
// a rebuild fails, writes a table other than the one generated, or the
// benchmark itself cannot run.
#include "ContainerKind.h"
#include "Failures.h"
#include "FileStream.h"
#include "LittleEndian.h"
#include "MemoryStream.h"
#include "PackEntries.h"
#include "RebuildCommand.h"
#include "TableFile.h"

#include "RecordingBox.h"
#include "TempDir.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Zandorvik::TContainerKind;

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

// Times are the best of these runs, peak memory the highest.
constexpr int Runs = 5;

// What the rebuild may hold beyond the packed table and its compressed form.
constexpr std::int64_t MemoryAllowance = 16 * MiB;

constexpr std::size_t ChunkSize = 64 * 1024;

[[noreturn]] void ThrowSystemError(const std::string& What)
{
    throw std::runtime_error(What + ": " + std::strerror(errno));
}

double MebiBytes(std::int64_t Bytes)
{
    return static_cast<double>(Bytes) / static_cast<double>(MiB);
}

// Wall time, and the processor time of this process, which a busy machine
// disturbs less.
struct TTimes {
    double Wall = 0;
    double Cpu = 0;

    static TTimes Worst() { return {1e30, 1e30}; }
    TTimes BestWith(const TTimes& Other) const { return {std::min(Wall, Other.Wall), std::min(Cpu, Other.Cpu)}; }
};

class TStopwatch {
public:
    TStopwatch() : WallStart(std::chrono::steady_clock::now()), CpuStart(CpuSeconds()) {}

    TTimes Elapsed() const
    {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - WallStart).count(),
                CpuSeconds() - CpuStart};
    }

private:
    static double CpuSeconds()
    {
        timespec Now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
        return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
    }

    std::chrono::steady_clock::time_point WallStart;
    double CpuStart;
};

// A file descriptor, closed quietly when dropped.
class TDescriptor {
public:
    explicit TDescriptor(int Descriptor = -1) : Fd(Descriptor) {}
    TDescriptor(TDescriptor&& Other) noexcept : Fd(Other.Fd) { Other.Fd = -1; }
    TDescriptor& operator=(TDescriptor&& Other) noexcept
    {
        std::swap(Fd, Other.Fd);
        return *this;
    }
    ~TDescriptor()
    {
        if (Fd >= 0)
            ::close(Fd);
    }

    int Get() const { return Fd; }

    // Closes now and reports what the system says about data written to it.
    void Close()
    {
        const int Descriptor = Fd;
        Fd = -1;
        if (::close(Descriptor) != 0)
            ThrowSystemError("close");
    }

private:
    int Fd;
};

// xoshiro256**: fast enough that making 256 MiB of data stays a small part of
// the run, and the same bytes every run.
class TRandom {
public:
    explicit TRandom(std::uint64_t Seed)
    {
        for (std::uint64_t& Word : State) {
            Seed += 0x9E3779B97F4A7C15u;
            std::uint64_t Z = Seed;
            Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
            Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
            Word = Z ^ (Z >> 31);
        }
    }

    std::uint64_t Next()
    {
        const std::uint64_t Result = Rotate(State[1] * 5, 7) * 9;
        const std::uint64_t T = State[1] << 17;
        State[2] ^= State[0];
        State[3] ^= State[1];
        State[1] ^= State[2];
        State[0] ^= State[3];
        State[2] ^= T;
        State[3] = Rotate(State[3], 45);
        return Result;
    }

    // Uniform in [0, Bound).
    std::uint32_t Below(std::uint32_t Bound) { return static_cast<std::uint32_t>((Next() >> 32) * Bound >> 32); }

    // Spread evenly over the orders of magnitude between Low and High.
    std::int64_t LogUniform(std::int64_t Low, std::int64_t High)
    {
        const double Unit = static_cast<double>(Next() >> 11) / 9007199254740992.0;
        const double Value = std::exp(std::log(double(Low)) + Unit * (std::log(double(High)) - std::log(double(Low))));
        return std::clamp(static_cast<std::int64_t>(Value), Low, High);
    }

private:
    static std::uint64_t Rotate(std::uint64_t X, int K) { return (X << K) | (X >> (64 - K)); }

    std::uint64_t State[4];
};

// What an entry's data looks like, so that deflate meets both the bytes it
// shrinks and the bytes it cannot.
enum class TContent { Random, Sprite, Records, Text };

// The bytes of one entry's data, made a chunk at a time.
class TDataMaker {
public:
    TDataMaker(TContent Content, TRandom& Source) : Kind(Content), Random(Source)
    {
        if (Kind == TContent::Sprite) {
            // Palette-indexed rows with runs of one colour, each row mostly a
            // copy of the one above: matches at the row distance.
            Row.resize(8 + Random.Below(505));
            for (std::size_t At = 0; At < Row.size();) {
                const unsigned char Colour = static_cast<unsigned char>(Random.Below(4) == 0 ? 0 : Random.Below(256));
                for (std::uint32_t Run = 1 + Random.Below(24); Run > 0 && At < Row.size(); --Run)
                    Row[At++] = Colour;
            }
        }
    }

    void Fill(unsigned char* Out, std::size_t Count)
    {
        switch (Kind) {
        case TContent::Random:
            FillRandom(Out, Count);
            break;
        case TContent::Sprite:
            FillSprite(Out, Count);
            break;
        case TContent::Records:
            FillRecords(Out, Count);
            break;
        case TContent::Text:
            FillText(Out, Count);
            break;
        }
    }

private:
    void FillRandom(unsigned char* Out, std::size_t Count)
    {
        while (Count > 0) {
            const std::uint64_t Word = Random.Next();
            const std::size_t Part = std::min<std::size_t>(Count, sizeof Word);
            std::memcpy(Out, &Word, Part);
            Out += Part;
            Count -= Part;
        }
    }

    void FillSprite(unsigned char* Out, std::size_t Count)
    {
        for (std::size_t I = 0; I < Count; ++I) {
            if (Column == Row.size()) {
                Column = 0;
                for (unsigned char& Pixel : Row)
                    if (Random.Below(32) == 0)
                        Pixel = static_cast<unsigned char>(Random.Below(256));
            }
            Out[I] = Row[Column++];
        }
    }

    // 16-byte records: a running id, coordinates, a few flag values, a small
    // random value.
    void FillRecords(unsigned char* Out, std::size_t Count)
    {
        for (std::size_t I = 0; I < Count; ++I) {
            if (RecordAt == sizeof Record) {
                RecordAt = 0;
                ++RecordId;
                Zandorvik::WriteUInt32LE(Record, RecordId);
                Zandorvik::WriteUInt32LE(Record + 4, (RecordId % 64) << 16 | (RecordId / 64 % 64));
                Zandorvik::WriteUInt32LE(Record + 8, 1u << Random.Below(4));
                Zandorvik::WriteUInt32LE(Record + 12, Random.Below(1000));
            }
            Out[I] = Record[RecordAt++];
        }
    }

    void FillText(unsigned char* Out, std::size_t Count)
    {
        static const char* const Words[] = {
            "the", "guard", "gate", "north", "you", "must", "find", "key", "of", "tower",
            "and", "speak", "to", "elder", "before", "night", "falls", "village", "is", "quiet",
            "gold", "sword", "shield", "potion", "heals", "twenty", "points", "return", "when", "ready",
        };
        for (std::size_t I = 0; I < Count; ++I) {
            if (!Word || !*Word) {
                if (Word) {
                    Out[I] = Random.Below(12) == 0 ? '\n' : ' ';
                    Word = nullptr;
                    continue;
                }
                Word = Words[Random.Below(sizeof Words / sizeof Words[0])];
            }
            Out[I] = static_cast<unsigned char>(*Word++);
        }
    }

    TContent Kind;
    TRandom& Random;
    std::vector<unsigned char> Row;
    std::size_t Column = 0;
    unsigned char Record[16] = {};
    std::size_t RecordAt = sizeof Record;
    std::uint32_t RecordId = 0;
    const char* Word = nullptr;
};

// Streams a container to its file through a small buffer, and keeps what the
// packed table of it must be: its size and its CRC-32.
class TContainerWriter {
public:
    TContainerWriter(const std::string& Path, const TContainerKind& Kind)
        : File(::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
          HeaderLength(Kind.HeaderLength), Buffer(ChunkSize)
    {
        if (HeaderLength < 8 || HeaderLength > MaxHeaderLength)
            throw std::runtime_error("unexpected entry header length");
        if (File.Get() < 0)
            ThrowSystemError("create " + Path);
        Put(Kind.Magic, sizeof Kind.Magic, false);
    }

    // The header of an entry whose record length leads straight to the next:
    // R, then small integers, then L.
    void PutHeader(const std::vector<std::int32_t>& Fields, std::int32_t DataLength)
    {
        unsigned char Header[MaxHeaderLength] = {};
        const std::size_t Length = static_cast<std::size_t>(HeaderLength);
        Zandorvik::WriteUInt32LE(Header, static_cast<std::uint32_t>(HeaderLength + DataLength));
        for (std::size_t I = 0; I < Fields.size() && 8 + 4 * I <= Length - 4; ++I)
            Zandorvik::WriteUInt32LE(Header + 4 + 4 * I, static_cast<std::uint32_t>(Fields[I]));
        Zandorvik::WriteUInt32LE(Header + Length - 4, static_cast<std::uint32_t>(DataLength));
        Put(Header, Length, true);
        ++Entries;
    }

    void PutData(TDataMaker& Maker, std::int64_t Count)
    {
        while (Count > 0) {
            const std::size_t Part = static_cast<std::size_t>(std::min<std::int64_t>(Count, ChunkSize));
            Maker.Fill(Scratch, Part);
            Put(Scratch, Part, true);
            Count -= static_cast<std::int64_t>(Part);
        }
    }

    // Zero bytes up to FileSize, which no walk reads, then the entry count.
    void Finish(std::int64_t FileSize)
    {
        const unsigned char Zero[4096] = {};
        while (Written + static_cast<std::int64_t>(Filled) + 4 < FileSize) {
            const std::int64_t Gap = FileSize - 4 - Written - static_cast<std::int64_t>(Filled);
            Put(Zero, static_cast<std::size_t>(std::min<std::int64_t>(Gap, sizeof Zero)), false);
        }
        unsigned char Count[4];
        Zandorvik::WriteUInt32LE(Count, static_cast<std::uint32_t>(Entries));
        Put(Count, sizeof Count, false);
        Flush();
        File.Close();
        PackedCrc = crc32_combine(crc32(crc32(0, nullptr, 0), Count, sizeof Count), BodyCrc, BodyLength);
    }

    std::int64_t Size() const { return Written + static_cast<std::int64_t>(Filled); }
    std::int64_t EntryCount() const { return Entries; }
    std::int64_t PackedSize() const { return 4 + BodyLength; }
    std::uint32_t PackedChecksum() const { return static_cast<std::uint32_t>(PackedCrc); }

private:
    static constexpr int MaxHeaderLength = 64;

    void Put(const unsigned char* Bytes, std::size_t Count, bool Packed)
    {
        if (Packed) {
            BodyCrc = crc32(BodyCrc, Bytes, static_cast<uInt>(Count));
            BodyLength += static_cast<std::int64_t>(Count);
        }
        while (Count > 0) {
            if (Filled == Buffer.size())
                Flush();
            const std::size_t Part = std::min(Count, Buffer.size() - Filled);
            std::memcpy(Buffer.data() + Filled, Bytes, Part);
            Filled += Part;
            Bytes += Part;
            Count -= Part;
        }
    }

    void Flush()
    {
        std::size_t Done = 0;
        while (Done < Filled) {
            const ssize_t Put = ::write(File.Get(), Buffer.data() + Done, Filled - Done);
            if (Put < 0 && errno == EINTR)
                continue;
            if (Put <= 0)
                ThrowSystemError("write container");
            Done += static_cast<std::size_t>(Put);
        }
        Written += static_cast<std::int64_t>(Filled);
        Filled = 0;
    }

    TDescriptor File;
    int HeaderLength;
    std::vector<unsigned char> Buffer;
    std::size_t Filled = 0;
    std::int64_t Written = 0;
    std::int64_t Entries = 0;
    std::int64_t BodyLength = 0;
    uLong BodyCrc = crc32(0, nullptr, 0);
    uLong PackedCrc = 0;
    unsigned char Scratch[ChunkSize];
};

// Small integers as a sprite or tile header holds them.
std::vector<std::int32_t> HeaderFields(TRandom& Random, std::int64_t Index, TContent Content)
{
    return {
        static_cast<std::int32_t>(Index % 4096),
        static_cast<std::int32_t>(Content),
        static_cast<std::int32_t>(8 * (1 + Random.Below(64))),
        static_cast<std::int32_t>(8 * (1 + Random.Below(64))),
        static_cast<std::int32_t>(Random.Below(1024)) - 512,
        static_cast<std::int32_t>(Random.Below(1024)) - 512,
        static_cast<std::int32_t>(Random.Below(16)),
        static_cast<std::int32_t>(1 + Random.Below(8)),
        static_cast<std::int32_t>(Random.Below(4)),
        0,
        0,
        1,
    };
}

TContent PickContent(TRandom& Random, const unsigned (&Weights)[4])
{
    std::uint32_t Pick = Random.Below(Weights[0] + Weights[1] + Weights[2] + Weights[3]);
    for (int Kind = 0; Kind < 4; ++Kind) {
        if (Pick < Weights[Kind])
            return static_cast<TContent>(Kind);
        Pick -= Weights[Kind];
    }
    return TContent::Random;
}

// Entries of 1 KiB to 256 KiB of data filling a file of exactly 256 MiB.
void GenerateLargeEntries(TContainerWriter& Writer, const TContainerKind& Kind)
{
    static const unsigned Weights[4] = {35, 30, 20, 15};
    constexpr std::int64_t FileSize = 256 * MiB;
    TRandom Random(0x5A4E44);
    for (;;) {
        const std::int64_t Room = FileSize - 4 - Writer.Size() - Kind.HeaderLength;
        if (Room < 1 * KiB)
            break;
        const TContent Content = PickContent(Random, Weights);
        const std::int64_t Length = std::min(Room, Random.LogUniform(1 * KiB, 256 * KiB));
        Writer.PutHeader(HeaderFields(Random, Writer.EntryCount(), Content), static_cast<std::int32_t>(Length));
        TDataMaker Maker(Content, Random);
        Writer.PutData(Maker, Length);
    }
    Writer.Finish(FileSize);
}

// A million entries of 0 to 64 bytes of data each.
void GenerateTinyEntries(TContainerWriter& Writer, const TContainerKind&)
{
    static const unsigned Weights[4] = {40, 0, 30, 30};
    TRandom Random(0x54494E59);
    for (std::int64_t Index = 0; Index < 1000000; ++Index) {
        const TContent Content = PickContent(Random, Weights);
        const std::int64_t Length = Random.Below(65);
        Writer.PutHeader(HeaderFields(Random, Index, Content), static_cast<std::int32_t>(Length));
        TDataMaker Maker(Content, Random);
        Writer.PutData(Maker, Length);
    }
    Writer.Finish(0);
}

// What a child sends back through its pipe: plain bytes, no pointers.
struct TRebuildReport {
    bool Succeeded = false;
    TTimes Times;
    char Message[256] = {};
};

struct TDeflateReport {
    bool Done = false;
    TTimes Times;
    std::int64_t CompressedSize = 0;
    char Message[256] = {};
};

struct TTableReport {
    bool Verified = false;
    std::int64_t PackedSize = 0;
    std::int64_t CompressedSize = 0;
    char Message[256] = {};
};

void CopyMessage(char (&Target)[256], const std::string& Text)
{
    std::snprintf(Target, sizeof Target, "%s", Text.c_str());
}

template <typename TReport>
struct TChildResult {
    TReport Report;
    std::int64_t PeakBytes;
};

// Runs Work in a forked child, so that the child's peak resident size is that
// of Work alone plus the small parent it was copied from. The child leaves by
// _exit: the parent's objects, the temporary directory's remover among them,
// must not run their destructors twice.
template <typename TReport, typename TWork>
TChildResult<TReport> RunInChild(TWork Work)
{
    int Ends[2];
    if (::pipe2(Ends, O_CLOEXEC) != 0)
        ThrowSystemError("pipe");
    TDescriptor ReadEnd(Ends[0]);
    TDescriptor WriteEnd(Ends[1]);
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    if (Child < 0)
        ThrowSystemError("fork");
    if (Child == 0) {
        TReport Report{};
        try {
            Report = Work();
        } catch (const std::exception& Failure) {
            CopyMessage(Report.Message, Failure.what());
        }
        const ssize_t Put = ::write(WriteEnd.Get(), &Report, sizeof Report);
        ::_exit(Put == static_cast<ssize_t>(sizeof Report) ? 0 : 1);
    }
    WriteEnd = TDescriptor();

    TChildResult<TReport> Result{};
    std::size_t Got = 0;
    auto* Bytes = reinterpret_cast<unsigned char*>(&Result.Report);
    while (Got < sizeof Result.Report) {
        const ssize_t Part = ::read(ReadEnd.Get(), Bytes + Got, sizeof Result.Report - Got);
        if (Part < 0 && errno == EINTR)
            continue;
        if (Part <= 0)
            break;
        Got += static_cast<std::size_t>(Part);
    }
    int Status = 0;
    struct rusage Usage {};
    while (::wait4(Child, &Status, 0, &Usage) < 0)
        if (errno != EINTR)
            ThrowSystemError("wait4");
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || Got != sizeof Result.Report)
        throw std::runtime_error("the measuring child process ended abnormally");
    Result.PeakBytes = static_cast<std::int64_t>(Usage.ru_maxrss) * KiB; // Linux counts it in KiB
    return Result;
}

TRebuildReport MeasureRebuild(const std::string& Path)
{
    TRebuildReport Report;
    ZandorvikTest::TRecordingBox Box;
    const TStopwatch Watch;
    try {
        Report.Succeeded = Zandorvik::RebuildTable(Path, Box) == Zandorvik::TRebuildOutcome::Succeeded;
        CopyMessage(Report.Message, Box.Text);
    } catch (const Zandorvik::EFailure& Failure) {
        CopyMessage(Report.Message, Zandorvik::FailureDisplayText(Failure.what()));
    }
    Report.Times = Watch.Elapsed();
    return Report;
}

// Owns a zlib engine for one direction; the matching End runs on every path.
class TInflater {
public:
    TInflater()
    {
        if (inflateInit(&Engine) != Z_OK)
            throw std::runtime_error("inflateInit failed");
    }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
    ~TInflater() { inflateEnd(&Engine); }
    z_stream Engine{};
};

class TDeflater {
public:
    TDeflater()
    {
        if (deflateInit(&Engine, 1) != Z_OK)
            throw std::runtime_error("deflateInit failed");
    }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
    ~TDeflater() { deflateEnd(&Engine); }
    z_stream Engine{};
};

// Reads a file through to its end, handing each chunk to Take.
template <typename TTake>
void ReadThrough(const std::string& Path, TTake Take)
{
    TDescriptor File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (File.Get() < 0)
        ThrowSystemError("open " + Path);
    unsigned char Chunk[ChunkSize];
    for (;;) {
        const ssize_t Got = ::read(File.Get(), Chunk, sizeof Chunk);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            ThrowSystemError("read " + Path);
        if (Got == 0)
            return;
        Take(Chunk, static_cast<std::size_t>(Got));
    }
}

std::vector<unsigned char> ReadWholeFile(const std::string& Path)
{
    std::vector<unsigned char> Bytes;
    ReadThrough(Path, [&](const unsigned char* Chunk, std::size_t Count) {
        Bytes.insert(Bytes.end(), Chunk, Chunk + Count);
    });
    return Bytes;
}

// Reads a file through, so that a run that follows finds it in the page
// cache: the disk's speed, and a reclaimer that evicts idle pages, stay out
// of the figures.
void WarmCache(const std::string& Path)
{
    ReadThrough(Path, [](const unsigned char*, std::size_t) {});
}

// Checks the .tbl the rebuild wrote: its header against its stream, and what
// the stream inflates to against what the generator wrote.
TTableReport VerifyTable(const std::string& TablePath, std::int64_t ExpectedSize, std::uint32_t ExpectedCrc)
{
    TTableReport Report;
    const std::vector<unsigned char> Table = ReadWholeFile(TablePath);
    if (Table.size() < 8)
        throw std::runtime_error("the .tbl is shorter than its header");
    Report.CompressedSize = static_cast<std::uint32_t>(Zandorvik::ReadInt32LE(Table.data()));
    Report.PackedSize = static_cast<std::uint32_t>(Zandorvik::ReadInt32LE(Table.data() + 4));
    if (Report.CompressedSize != static_cast<std::int64_t>(Table.size()) - 8)
        throw std::runtime_error("the .tbl's compressed length is not its stream's");

    std::vector<unsigned char> Packed(static_cast<std::size_t>(Report.PackedSize) + 1);
    TInflater Inflater;
    Inflater.Engine.next_in = const_cast<Bytef*>(Table.data() + 8);
    Inflater.Engine.avail_in = static_cast<uInt>(Report.CompressedSize);
    Inflater.Engine.next_out = Packed.data();
    Inflater.Engine.avail_out = static_cast<uInt>(Packed.size());
    if (inflate(&Inflater.Engine, Z_FINISH) != Z_STREAM_END || Inflater.Engine.avail_in != 0 ||
        static_cast<std::int64_t>(Inflater.Engine.total_out) != Report.PackedSize)
        throw std::runtime_error("the .tbl's stream does not inflate to its packed length");
    const uLong Crc = crc32(crc32(0, nullptr, 0), Packed.data(), static_cast<uInt>(Report.PackedSize));
    if (Report.PackedSize != ExpectedSize || Crc != ExpectedCrc)
        throw std::runtime_error("the packed table differs from the generated entries");
    Report.Verified = true;
    return Report;
}

// Walks the container with the core's own walk, then times deflate alone on
// the packed table: one call, input and output already in memory.
TDeflateReport MeasureBareDeflate(const std::string& Path)
{
    TDeflateReport Report;
    Zandorvik::TFileStream Container(Zandorvik::OpenContainerFile(Path));
    unsigned char Magic[4] = {};
    const std::optional<TContainerKind> Kind = Zandorvik::RecognizeKind(Magic, Container.Read(Magic, sizeof Magic));
    if (!Kind)
        throw std::runtime_error("the generated container has no kind");
    Zandorvik::TMemoryStream Packed;
    Zandorvik::PackEntries(Container, *Kind, Packed);

    std::vector<unsigned char> Output(deflateBound(nullptr, static_cast<uLong>(Packed.Size())) + 64);
    std::memset(Output.data(), 0, Output.size());
    const TStopwatch Watch;
    TDeflater Deflater;
    Deflater.Engine.next_in = const_cast<Bytef*>(Packed.Memory());
    Deflater.Engine.avail_in = static_cast<uInt>(Packed.Size());
    Deflater.Engine.next_out = Output.data();
    Deflater.Engine.avail_out = static_cast<uInt>(Output.size());
    if (deflate(&Deflater.Engine, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("bare deflate did not finish in one call");
    Report.Times = Watch.Elapsed();
    Report.CompressedSize = static_cast<std::int64_t>(Deflater.Engine.total_out);
    Report.Done = true;
    return Report;
}

struct TContainerCase {
    const char* Name;
    const char* FileName;
    const TContainerKind& Kind;
    void (*Generate)(TContainerWriter&, const TContainerKind&);
    double RatioGoal;
};

const char* Verdict(bool Met)
{
    return Met ? "PASS" : "MISS";
}

// Generates, measures and prints one container; false when the rebuild failed
// or wrote a wrong table.
bool RunCase(const TContainerCase& Case, const std::string& Directory)
{
    const std::string Path = Directory + "/" + Case.FileName;
    const std::string TablePath = Zandorvik::TableFileName(Path);

    const TStopwatch GenerateWatch;
    TContainerWriter Writer(Path, Case.Kind);
    Case.Generate(Writer, Case.Kind);
    const double GenerateSeconds = GenerateWatch.Elapsed().Wall;

    std::printf("%s: %s container, %lld entries, %lld bytes (%.1f MiB), generated in %.2f s\n", Case.Name,
                Case.Kind.Name, static_cast<long long>(Writer.EntryCount()), static_cast<long long>(Writer.Size()),
                MebiBytes(Writer.Size()), GenerateSeconds);

    // Rebuild and bare deflate take turns, so that a passing load on the
    // machine slows both alike. Every rebuild creates its .tbl afresh: the
    // file system's cost of replacing one is not the rebuild's.
    TTimes Rebuild = TTimes::Worst();
    TTimes Bare = TTimes::Worst();
    std::int64_t PeakBytes = 0;
    std::int64_t BareCompressedSize = 0;
    TTableReport Table;
    for (int Run = 0; Run < Runs; ++Run) {
        std::filesystem::remove(TablePath);
        WarmCache(Path);
        const auto Rebuilt = RunInChild<TRebuildReport>([&] { return MeasureRebuild(Path); });
        if (!Rebuilt.Report.Succeeded) {
            std::printf("  rebuild FAILED: %s\n", Rebuilt.Report.Message);
            return false;
        }
        Rebuild = Rebuild.BestWith(Rebuilt.Report.Times);
        PeakBytes = std::max(PeakBytes, Rebuilt.PeakBytes);
        if (Run == 0) {
            Table = RunInChild<TTableReport>(
                [&] { return VerifyTable(TablePath, Writer.PackedSize(), Writer.PackedChecksum()); }).Report;
            if (!Table.Verified) {
                std::printf("  rebuild wrote a wrong table: %s\n", Table.Message);
                return false;
            }
        }
        WarmCache(Path);
        const auto Deflated = RunInChild<TDeflateReport>([&] { return MeasureBareDeflate(Path); });
        if (!Deflated.Report.Done)
            throw std::runtime_error(std::string("bare deflate: ") + Deflated.Report.Message);
        Bare = Bare.BestWith(Deflated.Report.Times);
        BareCompressedSize = Deflated.Report.CompressedSize;
    }

    const std::int64_t Packed = Table.PackedSize;
    const std::int64_t Compressed = Table.CompressedSize;
    const double Ratio = Rebuild.Wall / Bare.Wall;
    const std::int64_t MemoryGoal = Packed + Compressed + MemoryAllowance;
    std::printf("  packed size          %12lld bytes  %7.1f MiB\n", static_cast<long long>(Packed), MebiBytes(Packed));
    std::printf("  compressed size      %12lld bytes  %7.1f MiB  (%.1f%% of packed; bare deflate %lld bytes)\n",
                static_cast<long long>(Compressed), MebiBytes(Compressed), 100.0 * double(Compressed) / double(Packed),
                static_cast<long long>(BareCompressedSize));
    std::printf("  packed + compressed  %12lld bytes  %7.1f MiB\n", static_cast<long long>(Packed + Compressed),
                MebiBytes(Packed + Compressed));
    std::printf("  rebuild time         %8.3f s wall  (cpu %.3f s)  best of %d\n", Rebuild.Wall, Rebuild.Cpu, Runs);
    std::printf("  bare deflate time    %8.3f s wall  (cpu %.3f s)  best of %d\n", Bare.Wall, Bare.Cpu, Runs);
    std::printf("  time ratio           %8.3f  goal <= %.2f, headroom %+.3f  %s  (cpu ratio %.3f)\n", Ratio,
                Case.RatioGoal, Case.RatioGoal - Ratio, Verdict(Ratio <= Case.RatioGoal), Rebuild.Cpu / Bare.Cpu);
    std::printf("  peak memory          %12lld bytes  %7.1f MiB  highest of %d\n", static_cast<long long>(PeakBytes),
                MebiBytes(PeakBytes), Runs);
    std::printf("  memory goal          <= packed + compressed + %lld MiB = %.1f MiB, headroom %+.1f MiB  %s\n",
                static_cast<long long>(MemoryAllowance / MiB), MebiBytes(MemoryGoal), MebiBytes(MemoryGoal - PeakBytes),
                Verdict(PeakBytes <= MemoryGoal));

    std::filesystem::remove(Path);
    std::filesystem::remove(TablePath);
    return true;
}

} // namespace

int main()
{
    const TContainerCase Cases[] = {
        {"large entries", "large.imd", Zandorvik::ImdKind, GenerateLargeEntries, 1.10},
        {"tiny entries", "tiny.imd", Zandorvik::ImdKind, GenerateTinyEntries, 1.20},
    };
    try {
        const ZandorvikTest::TTempDir Directory;
        std::printf("zandorvik-bench in %s, zlib %s\n", Directory.Path().c_str(), zlibVersion());
        bool AllRebuilt = true;
        for (const TContainerCase& Case : Cases)
            AllRebuilt = RunCase(Case, Directory.Path()) && AllRebuilt;
        return AllRebuilt ? 0 : 1;
    } catch (const std::exception& Failure) {
        std::fprintf(stderr, "zandorvik-bench: %s\n", Failure.what());
        return 1;
    }
}
