/*
 * Builds a container file in one forward pass: the magic, each entry's header and data, then zero
 * padding and the entry count at the very end. Every byte goes through Put into a 64 KiB buffer
 * that is written to the file when full. Put also keeps a CRC-32 and a length of just the header
 * and data bytes, the body of the packed table, so Finish reports its size and checksum without
 * reading the file back.
 */
#include "ContainerWriter.h"

#include "Containers.h"

#include <zlib.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>

namespace ZandorvikBench {

namespace {

constexpr std::size_t ChunkSize = 64 * 1024;

} // namespace

TContainerWriter::TContainerWriter(const std::string& Path, const Zandorvik::TContainerKind& Kind)
    : FPath(Path), FKind(Kind), FFile(OpenFile(Path, O_WRONLY | O_CREAT | O_TRUNC)), FBuffer(ChunkSize),
      FScratch(ChunkSize), FBodyCrc(crc32(0, nullptr, 0))
{
    // The magic is not part of the packed table, so it is not counted.
    Put(FKind.Magic, sizeof FKind.Magic, false);
}

void TContainerWriter::PutHeader(const std::vector<std::int32_t>& Fields, std::int32_t DataLength)
{
    const ZandorvikTest::TBytes Header =
        ZandorvikTest::HeaderOfFields(FKind.HeaderLength, FKind.HeaderLength + DataLength, Fields, DataLength);
    Put(Header.data(), Header.size(), true);
    ++FEntries;
}

void TContainerWriter::PutData(TDataMaker& Maker, std::int64_t Count)
{
    while (Count > 0) {
        const std::size_t Part = static_cast<std::size_t>(std::min<std::int64_t>(Count, ChunkSize));
        Maker.Fill(FScratch.data(), Part);
        Put(FScratch.data(), Part, true);
        Count -= static_cast<std::int64_t>(Part);
    }
}

TChainedContainer TContainerWriter::Finish(std::int64_t FileSize)
{
    const unsigned char Zero[4096] = {};
    // Pads to four bytes short of FileSize: at Size 10000 and FileSize 20000 it puts 9996 zeros in
    // parts of 4096, 4096 and 1804, and the count ends the file at 20000. A writer already past
    // FileSize - 4 gets no padding.
    while (Size() + 4 < FileSize)
        Put(Zero, static_cast<std::size_t>(std::min<std::int64_t>(FileSize - 4 - Size(), sizeof Zero)), false);
    const ZandorvikTest::TBytes Count = ZandorvikTest::Int32LE(static_cast<std::int32_t>(FEntries));
    Put(Count.data(), Count.size(), false);
    Flush();
    FFile.Close();

    TChainedContainer Done{FPath, FKind};
    Done.Entries = FEntries;
    Done.FileSize = Size();
    Done.BodyLength = FBodyLength;
    Done.PackedSize = 4 + FBodyLength;
    // The packed table is the count, then the body, but the body was hashed first; crc32_combine
    // joins the count's CRC with the body's over BodyLength bytes without rehashing.
    Done.PackedCrc = static_cast<std::uint32_t>(
        crc32_combine(crc32(crc32(0, nullptr, 0), Count.data(), static_cast<uInt>(Count.size())), FBodyCrc,
                      static_cast<z_off_t>(FBodyLength)));
    return Done;
}

void TContainerWriter::Put(const unsigned char* Bytes, std::size_t Count, bool Packed)
{
    if (Packed) {
        FBodyCrc = crc32(FBodyCrc, Bytes, static_cast<uInt>(Count));
        FBodyLength += static_cast<std::int64_t>(Count);
    }
    while (Count > 0) {
        // Writes out only when the buffer is full and more bytes are coming, so the last part
        // waits for Finish's Flush.
        if (FFilled == FBuffer.size())
            Flush();
        const std::size_t Part = std::min(Count, FBuffer.size() - FFilled);
        std::memcpy(FBuffer.data() + FFilled, Bytes, Part);
        FFilled += Part;
        Bytes += Part;
        Count -= Part;
    }
}

void TContainerWriter::Flush()
{
    FFile.Write(FBuffer.data(), FFilled);
    FWritten += static_cast<std::int64_t>(FFilled);
    FFilled = 0;
}

} // namespace ZandorvikBench
