/*
 * Builds byte vectors for container tests: little-endian integers, entry headers made of R, a
 * seeded filler and L, whole containers, and the packed table a reader should produce. It also
 * inflates a zlib stream on its own and splits a .tbl file into its two length fields and stream.
 * Further helpers give a uniquely named temporary folder that is removed with its contents, and
 * binary file reading and writing through UTF-8 paths. A check reports whether any handle of this
 * process holds a file, and a message box records its latest call.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace ZandorvikTest {

TBytes Text(const std::string& Chars)
{
    return TBytes(Chars.begin(), Chars.end());
}

TBytes Int32LE(std::int32_t Value)
{
    // Casting to unsigned first keeps the shifts well defined for negatives, so -1 gives FF FF FF
    // FF.
    const auto Bits = static_cast<std::uint32_t>(Value);
    return {static_cast<unsigned char>(Bits), static_cast<unsigned char>(Bits >> 8),
            static_cast<unsigned char>(Bits >> 16), static_cast<unsigned char>(Bits >> 24)};
}

TBytes Concat(std::initializer_list<TBytes> Parts)
{
    TBytes All;
    for (const TBytes& Part : Parts)
        All.insert(All.end(), Part.begin(), Part.end());
    return All;
}

TBytes Repeat(const TBytes& Part, int Times)
{
    TBytes All;
    for (int I = 0; I < Times; ++I)
        All.insert(All.end(), Part.begin(), Part.end());
    return All;
}

TBytes Header(int HeaderLength, std::int32_t RecordLength, std::int32_t DataLength, unsigned char Seed)
{
    // HeaderLength must be at least 8, the two 4-byte fields; the filler counts up from Seed and
    // wraps at 256, so HeaderLength 12 with Seed 0xFE gives FE FF 00 01.
    TBytes Middle(static_cast<std::size_t>(HeaderLength - 8));
    for (std::size_t I = 0; I < Middle.size(); ++I)
        Middle[I] = static_cast<unsigned char>(Seed + I);
    return Concat({Int32LE(RecordLength), Middle, Int32LE(DataLength)});
}

TBytes EntryWithRecordLength(int HeaderLength, std::int32_t RecordLength, const TBytes& Data, unsigned char Seed)
{
    return Concat({Header(HeaderLength, RecordLength, static_cast<std::int32_t>(Data.size()), Seed), Data});
}

TBytes Entry(int HeaderLength, const TBytes& Data, unsigned char Seed)
{
    // R covers header plus data, so a 12-byte header with 5 data bytes gives R 17.
    return EntryWithRecordLength(HeaderLength, HeaderLength + static_cast<std::int32_t>(Data.size()), Data, Seed);
}

TBytes Filler(std::size_t Count, unsigned char Value)
{
    return TBytes(Count, Value);
}

TBytes Container(const std::string& Magic, const TBytes& Body, std::int32_t Count)
{
    return Concat({Text(Magic), Body, Int32LE(Count)});
}

TBytes Packed(std::int32_t Count, std::initializer_list<TBytes> Entries)
{
    TBytes All = Int32LE(Count);
    for (const TBytes& Entry : Entries)
        All.insert(All.end(), Entry.begin(), Entry.end());
    return All;
}

TBytes Inflate(const TBytes& Stream)
{
    z_stream Engine{};
    // EXPECT rather than ASSERT lets the function still return whatever it inflated after a
    // failure is recorded.
    EXPECT_EQ(inflateInit(&Engine), Z_OK);
    Engine.next_in = const_cast<Bytef*>(Stream.data());
    Engine.avail_in = static_cast<uInt>(Stream.size());
    TBytes Out;
    unsigned char Chunk[16384];
    int Result;
    // Drains output 16 KiB at a time while inflate returns Z_OK; Z_STREAM_END, an error or
    // Z_BUF_ERROR on truncated input all end the loop.
    do {
        Engine.next_out = Chunk;
        Engine.avail_out = sizeof Chunk;
        Result = inflate(&Engine, Z_NO_FLUSH);
        Out.insert(Out.end(), Chunk, Chunk + (sizeof Chunk - Engine.avail_out));
    } while (Result == Z_OK);
    EXPECT_EQ(Result, Z_STREAM_END) << "not one complete zlib stream";
    // Any input left after the stream's end counts as a failure.
    EXPECT_EQ(Engine.avail_in, 0u) << "bytes follow the zlib stream";
    inflateEnd(&Engine);
    return Out;
}

TTableFile SplitTableFile(const TBytes& File)
{
    EXPECT_GE(File.size(), 8u);
    // Returning early keeps Field from reading past the end; the caller gets zero lengths and an
    // empty stream.
    if (File.size() < 8)
        return {};
    auto Field = [&](std::size_t At) {
        return std::uint32_t(File[At]) | std::uint32_t(File[At + 1]) << 8 | std::uint32_t(File[At + 2]) << 16 |
               std::uint32_t(File[At + 3]) << 24;
    };
    // Bytes 0 to 3 are CompressedLength, 4 to 7 PackedLength, and everything after is the stream.
    return {Field(0), Field(4), TBytes(File.begin() + 8, File.end())};
}

TTempDir::TTempDir()
{
    std::random_device Seed;
    const fs::path Base = fs::temp_directory_path();
    // create_directory returns false when the candidate already exists, so the loop retries with a
    // new random number.
    for (;;) {
        const fs::path Candidate = Base / ("zandorvik-test-" + std::to_string(Seed()));
        if (fs::create_directory(Candidate)) {
            Root = Candidate.u8string();
            break;
        }
    }
}

TTempDir::~TTempDir()
{
    std::error_code Ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(fs::u8path(Root), Ignored);
}

std::string TTempDir::operator/(const std::string& Name) const
{
    return (fs::u8path(Root) / fs::u8path(Name)).u8string();
}

TBytes ReadFile(const std::string& Path)
{
    std::ifstream In(fs::u8path(Path), std::ios::binary);
    EXPECT_TRUE(In) << "cannot read " << Path;
    return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& Path, const TBytes& Bytes)
{
    std::ofstream Out(fs::u8path(Path), std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    ASSERT_TRUE(Out) << "cannot write " << Path;
}

bool PathExists(const std::string& Path)
{
    std::error_code Ignored;
    // symlink_status makes a dangling link count as existing.
    return fs::exists(fs::symlink_status(fs::u8path(Path), Ignored));
}

bool HeldByNobody(const std::string& Path)
{
#ifdef _WIN32
    // Share mode 0 makes the open fail while any other handle is open on the file.
    const HANDLE Handle = CreateFileW(fs::u8path(Path).wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(Handle);
    return true;
#else
    std::error_code Error;
    // canonical fails on a missing path, which therefore returns false.
    const fs::path Target = fs::canonical(Path, Error);
    if (Error)
        return false;
    // Each entry here is a link to a file this process has open, compared against the canonical
    // target.
    for (const auto& Descriptor : fs::directory_iterator("/proc/self/fd")) {
        const fs::path Open = fs::read_symlink(Descriptor.path(), Error);
        if (!Error && Open == Target)
            return false;
    }
    return true;
#endif
}

void MakeDirectory(const std::string& Path)
{
    fs::create_directory(fs::u8path(Path));
}

void TRecordingBox::Show(const std::string& ShownText, const std::string& ShownCaption, Zandorvik::TMessageIcon ShownIcon)
{
    // Shown counts every call; the other fields keep only the latest one.
    ++Shown;
    Text = ShownText;
    Caption = ShownCaption;
    Icon = ShownIcon;
}

} // namespace ZandorvikTest
