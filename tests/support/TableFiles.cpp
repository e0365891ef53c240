/*
 * Reads .tbl files independently of the program. The header is split into two little-endian 32-bit
 * lengths and the rest is inflated by zlib, and ReadTableFile checks both lengths against the
 * stream.
 */
#include "TableFiles.h"

#include "Files.h"
#include "SupportError.h"

#include <zlib.h>

#include <algorithm>

namespace ZandorvikTest {

namespace {

// Owns a zlib inflater; inflateEnd runs on every path.
class TInflater {
public:
    TInflater()
    {
        if (inflateInit(&FEngine) != Z_OK)
            throw ESupportError("inflateInit failed");
    }
    // Runs on every return and on any exception, so the inflater is always released.
    ~TInflater() { inflateEnd(&FEngine); }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
    z_stream& Engine() { return FEngine; }

private:
    // Zero-initialised, so zlib uses its own allocator and starts with no input.
    z_stream FEngine{};
};

} // namespace

std::optional<TBytes> TryInflate(const unsigned char* Stream, std::size_t Size, std::size_t Limit)
{
    TInflater Inflater;
    z_stream& Engine = Inflater.Engine();
    Engine.next_in = const_cast<Bytef*>(Stream);
    TBytes Out;
    std::size_t Left = Size;
    unsigned char Chunk[65536];
    int Result = Z_OK;
    while (Result == Z_OK) {
        // zlib counts in 32 bits: feed a large input in parts.
        if (Engine.avail_in == 0 && Left > 0) {
            // Input is fed in parts of at most 2^30 bytes, because avail_in is 32-bit; a 3 GiB
            // input takes three parts.
            Engine.avail_in = static_cast<uInt>(std::min<std::size_t>(Left, 1u << 30));
            Left -= Engine.avail_in;
        }
        Engine.next_out = Chunk;
        Engine.avail_out = sizeof Chunk;
        Result = inflate(&Engine, Z_NO_FLUSH);
        const std::size_t Produced = sizeof Chunk - Engine.avail_out;
        // Out.size() never exceeds Limit, so the subtraction cannot wrap; output past Limit gives
        // none.
        if (Produced > Limit - Out.size())
            return std::nullopt;
        Out.insert(Out.end(), Chunk, Chunk + Produced);
        // No progress with no input left means the stream is truncated.
        if (Result == Z_BUF_ERROR && Engine.avail_in == 0 && Left == 0)
            return std::nullopt; // the stream stops short
        // Input remains, so the loop goes on: the next pass feeds another part.
        if (Result == Z_BUF_ERROR)
            Result = Z_OK;
    }
    // Bytes after the end of the stream, or a stream that never ended, give none.
    if (Result != Z_STREAM_END || Engine.avail_in != 0 || Left != 0)
        return std::nullopt;
    return Out;
}

TBytes Inflate(const TBytes& Stream)
{
    std::optional<TBytes> Out = TryInflate(Stream.data(), Stream.size());
    if (!Out)
        throw ESupportError("not one complete zlib stream");
    return *std::move(Out);
}

TTableFile SplitTableFile(const TBytes& File)
{
    if (File.size() < 8)
        throw ESupportError("a .tbl of " + std::to_string(File.size()) + " bytes is shorter than its header");
    // Bytes 0 to 3 hold the compressed length and bytes 4 to 7 the packed length; the stream
    // begins at byte 8.
    return {UInt32LE(File, 0), UInt32LE(File, 4), TBytes(File.begin() + 8, File.end())};
}

TBytes ReadTableFile(const std::string& Path)
{
    const TTableFile Table = SplitTableFile(ReadFile(Path));
    if (Table.CompressedLength != Table.Stream.size())
        throw ESupportError(Path + ": the compressed length is not the stream's");
    TBytes Packed = Inflate(Table.Stream);
    if (Table.PackedLength != Packed.size())
        throw ESupportError(Path + ": the packed length is not what the stream inflates to");
    return Packed;
}

} // namespace ZandorvikTest
