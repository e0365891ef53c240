// The .tbl file: an 8-byte header (compressed length, packed length, both
// 32-bit little-endian) and the packed table as one zlib stream.
#pragma once

#include "MemoryStream.h"

#include <string>

namespace Zandorvik {

// Tells whether a byte starts a double-byte character of the path's code page.
using TLeadBytePredicate = bool (*)(unsigned char Byte);

// The container path with its extension replaced by ".tbl": everything before
// the last "." when no path or drive delimiter ("\", "/", ":") follows it,
// else the whole path, then ".tbl". With IsLeadByte, the second byte of a
// double-byte character is never taken for a delimiter; without it the path
// is UTF-8, whose bytes of a multi-byte character are all above ASCII.
std::string TableFileName(const std::string& ContainerPath, TLeadBytePredicate IsLeadByte = nullptr);

// Creates (or truncates) the file at TablePath with no sharing and writes the
// header and the whole of Compressed, then closes it. EFCreateError when it
// cannot be created, EWriteError when a write falls short.
void WriteTableFile(const std::string& TablePath, TMemoryStream& Compressed, std::int64_t PackedLength);

} // namespace Zandorvik
