#include "TableFile.h"

#include "LittleEndian.h"

namespace Zandorvik {

std::string TableFileName(const std::string& ContainerPath)
{
    std::string::size_type Dot = std::string::npos;
    for (std::string::size_type I = 0; I < ContainerPath.size(); ++I) {
        const unsigned char Byte = static_cast<unsigned char>(ContainerPath[I]);
        if (Byte == '.')
            Dot = I;
        else if (Byte == '\\' || Byte == '/' || Byte == ':')
            Dot = std::string::npos;
    }
    return ContainerPath.substr(0, Dot) + ".tbl";
}

std::string ScratchFileName(const std::string& TablePath)
{
    return TablePath + ".zandorvik-new";
}

TTableWriter::TTableWriter(TStream& File, TCompressor& Compressor, std::int64_t SizeHint) : FFile(File)
{
    WriteRoomForHeader();
    FPacked.emplace(FFile, Compressor, SizeHint);
}

void TTableWriter::WriteRoomForHeader()
{
    // The header is known only at the end; until then the file holds zeros
    // there (a hole, in a new file), which no reader takes for a table of
    // any length.
    const unsigned char Room[TableHeaderSize] = {};
    if (FFile.Size() == 0) {
        FFile.Seek(static_cast<std::int64_t>(TableHeaderSize), TSeekOrigin::Beginning);
        return;
    }
    FFile.Seek(0, TSeekOrigin::Beginning);
    FFile.WriteBuffer(Room, sizeof Room);
}

void TTableWriter::Finish()
{
    FPacked->Close();
    // Both lengths are capped below 2 GiB, so the low 32 bits are the whole size.
    unsigned char Header[TableHeaderSize];
    WriteUInt32LE(Header, static_cast<std::uint32_t>(FPacked->BytesOut()));
    WriteUInt32LE(Header + 4, static_cast<std::uint32_t>(FPacked->Size()));
    FFile.Seek(0, TSeekOrigin::Beginning);
    FFile.WriteBuffer(Header, sizeof Header);
}

} // namespace Zandorvik
