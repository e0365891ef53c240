/*
 * Times the least work of a rebuild. BareRebuild and BareFolderRebuild each hand a container to
 * WriteBareTable. It streams the count, read from the file's last four bytes, and then the body
 * from offset 4 through one level-1 deflate into a scratch file, behind a header that is zeroed
 * first and filled in last. TDeflateToFile owns a 1 MiB output buffer and writes it out each time
 * deflate fills it; one TDeflater's z_stream is shared, and in the folder case it is reset between
 * containers. The figures travel between processes as one text line through FormatBareRebuild and
 * ParseBareRebuild.
 */
#include "BareRebuild.h"

#include "BenchError.h"
#include "Descriptor.h"
#include "LittleEndian.h"
#include "TableFile.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace ZandorvikBench {

namespace {

// Size of the deflate output buffer and the cap on each read from the container, so every count
// handed to zlib fits its 32-bit uInt.
constexpr std::size_t ChunkSize = 1 << 20;

using TClock = std::chrono::steady_clock;

// One z_stream at level 1, ended on every path.
class TDeflater {
public:
    TDeflater()
    {
        // If init fails the constructor throws, so the destructor never calls deflateEnd on a
        // stream that was never set up.
        if (deflateInit(&FEngine, 1) != Z_OK)
            throw EBenchError("deflateInit failed");
    }
    ~TDeflater() { deflateEnd(&FEngine); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // Callers reach the z_stream directly: TDeflateToFile sets its buffers, and BareFolderRebuild
    // calls deflateReset on it between containers.
    z_stream& Engine() { return FEngine; }

private:
    z_stream FEngine{};
};

// Deflates input into Output, writing Output to File each time it fills;
// with Z_FINISH until the stream ends.
class TDeflateToFile {
public:
    // zlib starts with the whole buffer as room for output; Drain restores this after each write.
    TDeflateToFile(TDescriptor& File, TDeflater& Deflater) : FFile(File), FOutput(ChunkSize), FDeflater(Deflater)
    {
        FDeflater.Engine().next_out = FOutput.data();
        FDeflater.Engine().avail_out = static_cast<uInt>(FOutput.size());
    }

    void Feed(const unsigned char* Bytes, std::size_t Count, int Flush)
    {
        z_stream& Engine = FDeflater.Engine();
        // zlib's interface takes non-const input, though deflate only reads it.
        Engine.next_in = const_cast<Bytef*>(Bytes);
        Engine.avail_in = static_cast<uInt>(Count);
        // Loops until zlib has taken all the input (Z_NO_FLUSH) or ended the stream (Z_FINISH),
        // draining whenever the buffer fills; a full buffer may mean more output is pending, so it
        // never ends the loop.
        for (;;) {
            const int Result = deflate(&Engine, Flush);
            if (Result == Z_STREAM_ERROR)
                throw EBenchError("deflate failed");
            if (Engine.avail_out == 0) {
                Drain();
                continue;
            }
            if (Flush == Z_FINISH ? Result == Z_STREAM_END : Engine.avail_in == 0)
                break;
        }
        // With Z_FINISH the stream's tail sits in a part-filled buffer and would never reach the
        // file; after Z_NO_FLUSH it stays buffered for the next call.
        if (Flush == Z_FINISH)
            Drain();
    }

    std::int64_t BytesOut() const { return static_cast<std::int64_t>(FWritten); }

private:
    // Writes what deflate produced, counts it toward BytesOut and gives the whole buffer back to
    // zlib: with 1 MiB and avail_out at 300000, it writes 748576 bytes.
    void Drain()
    {
        z_stream& Engine = FDeflater.Engine();
        const std::size_t Have = FOutput.size() - Engine.avail_out;
        FFile.Write(FOutput.data(), Have);
        FWritten += Have;
        Engine.next_out = FOutput.data();
        Engine.avail_out = static_cast<uInt>(FOutput.size());
    }

    TDescriptor& FFile;
    std::vector<unsigned char> FOutput;
    TDeflater& FDeflater;
    std::size_t FWritten = 0;
};

double Since(TClock::time_point Start)
{
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

// Writes the table of Container to Path, header and stream; returns the
// stream's length.
std::int64_t WriteBareTable(const TChainedContainer& Container, const std::string& Path, TDeflater& Deflater)
{
    TDescriptor Source = OpenFile(Container.Path, O_RDONLY);
    unsigned char Count[4];
    // The entry count is the container's last four bytes, yet it heads the packed table, so it is
    // read first from FileSize - 4.
    if (::lseek(Source.Get(), Container.FileSize - 4, SEEK_SET) < 0 || Source.Read(Count, sizeof Count) != 4)
        throw EBenchError("cannot read the count of " + Container.Path);
    // Back to offset 4, where the entries begin.
    if (::lseek(Source.Get(), 4, SEEK_SET) < 0)
        ThrowSystemError("lseek");

    TDescriptor Table = OpenFile(Path, O_WRONLY | O_CREAT | O_TRUNC);
    // Placeholder for the header, whose stream length is known only after Z_FINISH; WriteAt
    // overwrites it at the end.
    const unsigned char Room[Zandorvik::TableHeaderSize] = {};
    Table.Write(Room, sizeof Room);

    TDeflateToFile Deflate(Table, Deflater);
    Deflate.Feed(Count, sizeof Count, Z_NO_FLUSH);
    // BodyLength + 1 keeps at least one byte when the body is empty: a body of 0 gives 1 byte, one
    // of 3 MiB gives 1 MiB.
    std::vector<unsigned char> Chunk(
        static_cast<std::size_t>(std::min<std::int64_t>(Container.BodyLength + 1, ChunkSize)));
    // Reads exactly BodyLength bytes, leaving the padding and the trailing count unread; a read of
    // 0 before that means the file is shorter than the container says.
    for (std::int64_t Left = Container.BodyLength; Left > 0;) {
        const std::size_t Want = static_cast<std::size_t>(std::min<std::int64_t>(Left, Chunk.size()));
        const std::size_t Got = Source.Read(Chunk.data(), Want);
        if (Got == 0)
            throw EBenchError(Container.Path + " ends before its entries");
        Deflate.Feed(Chunk.data(), Got, Z_NO_FLUSH);
        Left -= static_cast<std::int64_t>(Got);
    }
    Deflate.Feed(nullptr, 0, Z_FINISH);

    unsigned char Header[Zandorvik::TableHeaderSize];
    // Stream length at 0 and packed size (count plus body) at 4, both little-endian 32-bit.
    Zandorvik::WriteUInt32LE(Header, static_cast<std::uint32_t>(Deflate.BytesOut()));
    Zandorvik::WriteUInt32LE(Header + 4, static_cast<std::uint32_t>(Container.PackedSize));
    Table.WriteAt(0, Header, sizeof Header);
    return Deflate.BytesOut();
}

} // namespace

TBareRebuild BareRebuild(const TChainedContainer& Container, const std::string& TablePath)
{
    const TClock::time_point Start = TClock::now();
    // The table is built under a scratch name beside TablePath, so the old table stays whole until
    // the rename.
    const std::string ScratchPath = Zandorvik::ScratchFileName(TablePath);
    TDeflater Deflater;
    const std::int64_t Compressed = WriteBareTable(Container, ScratchPath, Deflater);

    // Install time covers reopening, syncing and closing the scratch file, the rename and the
    // folder sync.
    const TClock::time_point Install = TClock::now();
    // WriteBareTable's descriptor is local to it, so the file is reopened here to sync its data
    // before it takes the real name.
    TDescriptor Table = OpenFile(ScratchPath, O_WRONLY);
    Table.Sync();
    Table.Close();
    if (::rename(ScratchPath.c_str(), TablePath.c_str()) != 0)
        ThrowSystemError("rename to " + TablePath);
    // Syncing the parent folder after the rename makes the new directory entry durable as well.
    TDescriptor Folder = OpenFile(std::filesystem::path(TablePath).parent_path().string(), O_RDONLY | O_DIRECTORY);
    Folder.Sync();

    TBareRebuild Bare;
    Bare.InstallSeconds = Since(Install);
    Bare.Seconds = Since(Start);
    Bare.CompressedSize = Compressed;
    return Bare;
}

void BareFolderRebuild(const std::vector<TChainedContainer>& Containers)
{
    // One deflater for every container, reset before each one so its state is set up only once.
    TDeflater Deflater;
    for (const TChainedContainer& Container : Containers) {
        const std::string TablePath = Zandorvik::TableFileName(Container.Path);
        const std::string ScratchPath = Zandorvik::ScratchFileName(TablePath);
        if (deflateReset(&Deflater.Engine()) != Z_OK)
            throw EBenchError("deflateReset failed");
        // The stream length is not needed here; each table goes from scratch name to real name
        // with no sync of its own.
        WriteBareTable(Container, ScratchPath, Deflater);
        if (::rename(ScratchPath.c_str(), TablePath.c_str()) != 0)
            ThrowSystemError("rename to " + TablePath);
    }
    // An empty list writes nothing and syncs nothing.
    if (!Containers.empty()) {
        // syncfs flushes the whole file system holding the descriptor, which reaches every table
        // on the same file system as the first.
        TDescriptor Any = OpenFile(Zandorvik::TableFileName(Containers.front().Path), O_RDONLY);
        if (::syncfs(Any.Get()) != 0)
            ThrowSystemError("syncfs");
    }
}

std::string FormatBareRebuild(const TBareRebuild& Bare)
{
    char Line[128];
    // Nine decimals keep the times to the nanosecond on their way through the pipe;
    // ParseBareRebuild reads the same three fields back.
    std::snprintf(Line, sizeof Line, "%.9f %.9f %lld", Bare.Seconds, Bare.InstallSeconds,
                  static_cast<long long>(Bare.CompressedSize));
    return Line;
}

TBareRebuild ParseBareRebuild(const std::string& Line)
{
    TBareRebuild Bare;
    long long Compressed = 0;
    // All three fields must convert; a line with fewer, such as an error message from the child,
    // throws with the line attached.
    if (std::sscanf(Line.c_str(), "%lf %lf %lld", &Bare.Seconds, &Bare.InstallSeconds, &Compressed) != 3)
        throw EBenchError("unexpected figures from the bare rebuild: " + Line);
    Bare.CompressedSize = Compressed;
    return Bare;
}

} // namespace ZandorvikBench
