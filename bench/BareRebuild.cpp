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

constexpr std::size_t ChunkSize = 1 << 20;

using TClock = std::chrono::steady_clock;

// One z_stream at level 1, ended on every path.
class TDeflater {
public:
    TDeflater()
    {
        if (deflateInit(&FEngine, 1) != Z_OK)
            throw EBenchError("deflateInit failed");
    }
    ~TDeflater() { deflateEnd(&FEngine); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    z_stream& Engine() { return FEngine; }

private:
    z_stream FEngine{};
};

// Deflates input into Output, writing Output to File each time it fills;
// with Z_FINISH until the stream ends.
class TDeflateToFile {
public:
    explicit TDeflateToFile(TDescriptor& File) : FFile(File), FOutput(ChunkSize)
    {
        FDeflater.Engine().next_out = FOutput.data();
        FDeflater.Engine().avail_out = static_cast<uInt>(FOutput.size());
    }

    void Feed(const unsigned char* Bytes, std::size_t Count, int Flush)
    {
        z_stream& Engine = FDeflater.Engine();
        Engine.next_in = const_cast<Bytef*>(Bytes);
        Engine.avail_in = static_cast<uInt>(Count);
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
        if (Flush == Z_FINISH)
            Drain();
    }

    std::int64_t BytesOut() const { return static_cast<std::int64_t>(FWritten); }

private:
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
    TDeflater FDeflater;
    std::size_t FWritten = 0;
};

double Since(TClock::time_point Start)
{
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

} // namespace

TBareRebuild BareRebuild(const TChainedContainer& Container, const std::string& TablePath)
{
    const TClock::time_point Start = TClock::now();
    TDescriptor Source = OpenFile(Container.Path, O_RDONLY);
    unsigned char Count[4];
    if (::lseek(Source.Get(), Container.FileSize - 4, SEEK_SET) < 0 || Source.Read(Count, sizeof Count) != 4)
        throw EBenchError("cannot read the count of " + Container.Path);
    if (::lseek(Source.Get(), 4, SEEK_SET) < 0)
        ThrowSystemError("lseek");

    const std::string ScratchPath = Zandorvik::ScratchFileName(TablePath);
    TDescriptor Table = OpenFile(ScratchPath, O_WRONLY | O_CREAT | O_TRUNC);
    const unsigned char Room[Zandorvik::TableHeaderSize] = {};
    Table.Write(Room, sizeof Room);

    TDeflateToFile Deflate(Table);
    Deflate.Feed(Count, sizeof Count, Z_NO_FLUSH);
    std::vector<unsigned char> Chunk(ChunkSize);
    for (std::int64_t Left = Container.BodyLength; Left > 0;) {
        const std::size_t Want = static_cast<std::size_t>(std::min<std::int64_t>(Left, ChunkSize));
        const std::size_t Got = Source.Read(Chunk.data(), Want);
        if (Got == 0)
            throw EBenchError(Container.Path + " ends before its entries");
        Deflate.Feed(Chunk.data(), Got, Z_NO_FLUSH);
        Left -= static_cast<std::int64_t>(Got);
    }
    Deflate.Feed(nullptr, 0, Z_FINISH);

    unsigned char Header[Zandorvik::TableHeaderSize];
    Zandorvik::WriteUInt32LE(Header, static_cast<std::uint32_t>(Deflate.BytesOut()));
    Zandorvik::WriteUInt32LE(Header + 4, static_cast<std::uint32_t>(Container.PackedSize));
    Table.WriteAt(0, Header, sizeof Header);

    const TClock::time_point Install = TClock::now();
    Table.Sync();
    Table.Close();
    if (::rename(ScratchPath.c_str(), TablePath.c_str()) != 0)
        ThrowSystemError("rename to " + TablePath);
    TDescriptor Folder = OpenFile(std::filesystem::path(TablePath).parent_path().string(), O_RDONLY | O_DIRECTORY);
    Folder.Sync();

    TBareRebuild Bare;
    Bare.InstallSeconds = Since(Install);
    Bare.Seconds = Since(Start);
    Bare.CompressedSize = Deflate.BytesOut();
    return Bare;
}

std::string FormatBareRebuild(const TBareRebuild& Bare)
{
    char Line[128];
    std::snprintf(Line, sizeof Line, "%.9f %.9f %lld", Bare.Seconds, Bare.InstallSeconds,
                  static_cast<long long>(Bare.CompressedSize));
    return Line;
}

TBareRebuild ParseBareRebuild(const std::string& Line)
{
    TBareRebuild Bare;
    long long Compressed = 0;
    if (std::sscanf(Line.c_str(), "%lf %lf %lld", &Bare.Seconds, &Bare.InstallSeconds, &Compressed) != 3)
        throw EBenchError("unexpected figures from the bare rebuild: " + Line);
    Bare.CompressedSize = Compressed;
    return Bare;
}

} // namespace ZandorvikBench
