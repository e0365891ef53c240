// Streams a generated container to its file through a small buffer, entries
// back to back from offset 4, and keeps what its packed table must be.
#pragma once

#include "ContainerKind.h"
#include "Descriptor.h"
#include "EntryData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZandorvikBench {

// A container whose every record length leads straight to the next entry:
// its packed table is the count, then the file's BodyLength bytes from
// offset 4.
struct TChainedContainer {
    std::string Path;
    Zandorvik::TContainerKind Kind;
    std::int64_t Entries = 0;
    std::int64_t FileSize = 0;
    std::int64_t BodyLength = 0;
    std::int64_t PackedSize = 0;
    std::uint32_t PackedCrc = 0;
};

class TContainerWriter {
public:
    TContainerWriter(const std::string& Path, const Zandorvik::TContainerKind& Kind);

    // An entry's header, as HeaderOfFields makes it: R, the given small
    // integers, L.
    void PutHeader(const std::vector<std::int32_t>& Fields, std::int32_t DataLength);
    void PutData(TDataMaker& Maker, std::int64_t Count);
    // Zero bytes up to FileSize, which no walk reads, then the entry count.
    TChainedContainer Finish(std::int64_t FileSize);

    std::int64_t Size() const { return FWritten + static_cast<std::int64_t>(FFilled); }
    std::int64_t Entries() const { return FEntries; }

private:
    void Put(const unsigned char* Bytes, std::size_t Count, bool Packed);
    void Flush();

    std::string FPath;
    Zandorvik::TContainerKind FKind;
    TDescriptor FFile;
    std::vector<unsigned char> FBuffer;
    std::vector<unsigned char> FScratch;
    std::size_t FFilled = 0;
    std::int64_t FWritten = 0;
    std::int64_t FEntries = 0;
    std::int64_t FBodyLength = 0;
    unsigned long FBodyCrc;
};

} // namespace ZandorvikBench
