#include "TableFile.h"

#include "FileStream.h"
#include "LittleEndian.h"

#include <algorithm>

namespace Zandorvik {

std::string TableFileName(const std::string& ContainerPath, TLeadBytePredicate IsLeadByte)
{
    std::string::size_type Dot = std::string::npos;
    for (std::string::size_type I = 0; I < ContainerPath.size(); ++I) {
        const unsigned char Byte = static_cast<unsigned char>(ContainerPath[I]);
        if (IsLeadByte && IsLeadByte(Byte)) {
            ++I;
            continue;
        }
        if (Byte == '.')
            Dot = I;
        else if (Byte == '\\' || Byte == '/' || Byte == ':')
            Dot = std::string::npos;
    }
    return ContainerPath.substr(0, Dot) + ".tbl";
}

void WriteTableFile(const std::string& TablePath, TMemoryStream& Compressed, std::int64_t PackedLength)
{
    TFileStream Table(CreateTableFile(TablePath));
    // Both buffers are capped below 2 GiB, so the low 32 bits are the whole size.
    unsigned char Length[4];
    WriteUInt32LE(Length, static_cast<std::uint32_t>(Compressed.Size()));
    Table.WriteBuffer(Length, sizeof Length);
    WriteUInt32LE(Length, static_cast<std::uint32_t>(PackedLength));
    Table.WriteBuffer(Length, sizeof Length);
    // Straight from the buffer, in slices: one huge write is slower on some
    // systems than many of a mebibyte.
    for (std::int64_t At = 0; At < Compressed.Size(); At += TransferChunkSize) {
        const std::int64_t Slice = std::min<std::int64_t>(TransferChunkSize, Compressed.Size() - At);
        Table.WriteBuffer(Compressed.Memory() + At, static_cast<std::size_t>(Slice));
    }
    Table.Close();
}

} // namespace Zandorvik
