// A growable in-memory byte buffer, for the tests and the fuzzer: a container
// to walk, or a packed table to walk into, without a file. It is capped as a
// .tbl is, so that a walk meets the cap in it as it does in a rebuild.
#pragma once

#include "Stream.h"
#include "TableLength.h"

#include <cstdlib>
#include <memory>

namespace Zandorvik {

class TMemoryStream : public TStream {
public:
    // The most a buffer holds: what a 32-bit build can address in one block,
    // and what a .tbl can describe. Growing past it fails as an allocation
    // failure does.
    static constexpr std::int64_t MaxSize = MaxTableLength;

    // Limit lowers the cap, so that tests and the fuzzer meet it in kilobytes.
    explicit TMemoryStream(std::int64_t Limit = MaxSize) : SizeLimit(Limit) {}

    std::size_t Read(void* Buffer, std::size_t Count) override;
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return Length; }
    // Copies exactly Count bytes from Source's position to this buffer's
    // position, reading straight into the buffer one chunk at a time, so that
    // a count larger than the source holds costs no more memory than the
    // source has. Count 0 copies nothing; a negative Count, or fewer bytes
    // than Count in Source, is EReadError.
    void CopyFrom(TStream& Source, std::int64_t Count) override;
    void CopyTo(TStream& Target, std::int64_t Count) override;

    const unsigned char* Memory() const { return Data.get(); }

private:
    struct TFree {
        void operator()(unsigned char* Block) const { std::free(Block); }
    };

    // Makes room for NewLength bytes; EOutOfMemory past MaxSize or when the
    // system has no more.
    void Grow(std::int64_t NewLength);
    // Makes the buffer End bytes long if it is shorter, zero-filling any gap
    // between the old end and the position.
    unsigned char* ExtendTo(std::int64_t End);
    // Zero-fills whatever lies between the end and a position past it, once
    // the capacity holds the position.
    void CloseGap();

    std::unique_ptr<unsigned char, TFree> Data;
    std::int64_t SizeLimit;
    std::int64_t Length = 0;
    std::int64_t Capacity = 0;
    std::int64_t Pos = 0;
};

} // namespace Zandorvik
