#include "CompressionStream.h"
#include "Failures.h"
#include "TableFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace Zandorvik;
using namespace ZandorvikTest;

TEST(TableFileName, ReplacesTheExtensionAfterTheLastDelimiter)
{
    const struct {
        const char* Container;
        const char* Table;
    } Cases[] = {
        {"C:\\data\\map01.imd", "C:\\data\\map01.tbl"},
        {"C:\\data\\font.fmb", "C:\\data\\font.tbl"},
        {"C:\\data\\pack.old.imd", "C:\\data\\pack.old.tbl"},
        {"C:\\data.bak\\noext", "C:\\data.bak\\noext.tbl"},
        {"C:\\data\\trailing.", "C:\\data\\trailing.tbl"},
        {"C:\\data\\map01.tbl", "C:\\data\\map01.tbl"},
        {"C:noext", "C:noext.tbl"},
        {"C:.imd", "C:.tbl"},
        {"map01.IMD", "map01.tbl"},
        {"noext", "noext.tbl"},
        {".hidden", ".tbl"},
        {"", ".tbl"},
        {"/home/u/maps.d/noext", "/home/u/maps.d/noext.tbl"},
        {"/home/u/map01.imd", "/home/u/map01.tbl"},
        {"C:/data.bak/noext", "C:/data.bak/noext.tbl"},
        {"\xe5\x9c\xb0\xe5\x9b\xbe.imd", "\xe5\x9c\xb0\xe5\x9b\xbe.tbl"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(TableFileName(Case.Container), Case.Table) << Case.Container;
}

TEST(TableFileName, NeverTakesTheSecondByteOfADoubleByteCharacterForADelimiter)
{
    // In double-byte code pages the second byte of a character may be 0x5C,
    // the backslash.
    auto IsLeadByte = [](unsigned char Byte) { return Byte >= 0x81 && Byte <= 0x9F; };
    const std::string Path = "C:\\x.y\x95\\z";
    EXPECT_EQ(TableFileName(Path, IsLeadByte), "C:\\x.tbl");
    EXPECT_EQ(TableFileName(Path), "C:\\x.y\x95\\z.tbl");
}

namespace {

TBytes Mixed(std::size_t Count)
{
    std::mt19937 Random(7);
    TBytes Bytes(Count);
    for (std::size_t I = 0; I < Count; ++I)
        Bytes[I] = (I / 4096) % 2 ? static_cast<unsigned char>(Random()) : static_cast<unsigned char>(I % 13);
    return Bytes;
}

TBytes CompressedBytes(const TBytes& Source)
{
    TMemoryStream In;
    In.WriteBuffer(Source.data(), Source.size());
    In.Seek(0, TSeekOrigin::Beginning);
    TMemoryStream Out;
    CompressStream(In, Out);
    return TBytes(Out.Memory(), Out.Memory() + Out.Size());
}

} // namespace

TEST(CompressStream, WritesOneLevelOneZlibStreamThatInflatesToTheSource)
{
    for (std::size_t Size : {std::size_t(4), std::size_t(0), std::size_t(1000), std::size_t(3 << 20)}) {
        const TBytes Source = Mixed(Size);
        const TBytes Stream = CompressedBytes(Source);
        ASSERT_GE(Stream.size(), 2u);
        EXPECT_EQ(Stream[0], 0x78);
        EXPECT_EQ(Stream[1], 0x01) << "fastest level, 32 KiB window";
        EXPECT_EQ(Inflate(Stream), Source) << Size;
    }
}

TEST(CompressStream, ACompressedBufferThatCannotGrowEndsTheCompression)
{
    const TBytes Source = Mixed(1 << 20);
    TMemoryStream In;
    In.WriteBuffer(Source.data(), Source.size());
    In.Seek(0, TSeekOrigin::Beginning);
    TMemoryStream Out(1000);
    try {
        CompressStream(In, Out);
        FAIL() << "compressed into a buffer too small";
    } catch (const EOutOfMemory& Failure) {
        EXPECT_STREQ(Failure.what(), "Out of memory while expanding memory stream");
    }
}

TEST(WriteTableFile, WritesBothLengthsAndTheStreamReplacingAnyOlderFile)
{
    TTempDir Dir;
    const std::string Path = Dir / "map01.tbl";
    WriteFile(Path, TBytes(100000, 'o'));

    const TBytes Packed = Mixed(70000);
    const TBytes Stream = CompressedBytes(Packed);
    TMemoryStream Compressed;
    Compressed.WriteBuffer(Stream.data(), Stream.size());
    WriteTableFile(Path, Compressed, static_cast<std::int64_t>(Packed.size()));

    const TBytes File = ReadFile(Path);
    const TTableFile Table = SplitTableFile(File);
    EXPECT_EQ(File.size(), 8 + Table.CompressedLength);
    EXPECT_EQ(Table.CompressedLength, Stream.size());
    EXPECT_EQ(Table.PackedLength, Packed.size());
    EXPECT_EQ(Table.Stream, Stream);
    EXPECT_EQ(Inflate(Table.Stream), Packed);
}
