// The .tbl file: an 8-byte header (compressed length, packed length, both
// 32-bit little-endian) and the packed table as one zlib stream.
#pragma once

#include "CompressionStream.h"

#include <optional>
#include <string>
#include <utility>

namespace Zandorvik {

// The container path with its extension replaced by ".tbl": everything before
// the last "." when no path or drive delimiter ("\", "/", ":") follows it,
// else the whole path, then ".tbl". The path is UTF-8, whose bytes of a
// multi-byte character are all above ASCII, so that no part of a character
// is ever taken for a delimiter.
std::string TableFileName(const std::string& ContainerPath);

// A container's path and its .tbl's, the table's named once for all that a
// rebuild or a check of it does; a path alone names the table TableFileName
// gives.
struct TContainerPaths {
    TContainerPaths(std::string ContainerPath) : Container(std::move(ContainerPath)), Table(TableFileName(Container)) {}
    TContainerPaths(std::string ContainerPath, std::string TablePath)
        : Container(std::move(ContainerPath)), Table(std::move(TablePath))
    {
    }
    std::string Container;
    std::string Table;
};

// The name a new table is written under beside its .tbl until it replaces
// it, so that a leftover tells whose it is.
std::string ScratchFileName(const std::string& TablePath);

constexpr std::size_t TableHeaderSize = 8;

// Writes one .tbl to a file stream at its start: room for the header, then
// the packed table written to Packed() as one zlib stream, then, on Finish,
// the header with both lengths.
class TTableWriter {
public:
    // Through Compressor, kept from one table to the next. SizeHint, about
    // how long the packed table will be, keeps the compression's blocks of a
    // small table small.
    TTableWriter(TStream& File, TCompressor& Compressor, std::int64_t SizeHint);

    // Where the packed table goes.
    TCompressionStream& Packed() { return *FPacked; }
    // Ends the zlib stream and writes the header. EWriteError.
    void Finish();

    // Bytes of the zlib stream written so far.
    std::int64_t BytesOut() const { return FPacked->BytesOut(); }

private:
    void WriteRoomForHeader();

    TStream& FFile;
    std::optional<TCompressionStream> FPacked;
};

} // namespace Zandorvik
