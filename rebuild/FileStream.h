// A stream over an open file. Reads go through a buffer, so that a walk over
// many small entries costs a system call per buffer, not per entry.
#pragma once

#include "FileAccess.h"
#include "Stream.h"
#include "WorkingMemory.h"

namespace Zandorvik {

class TFileStream : public TStream {
public:
    explicit TFileStream(std::unique_ptr<TFileHandle> Handle);

    std::size_t Read(void* Buffer, std::size_t Count) override;
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return File->Size(); }

    // Closes the file, reporting a failure to finish writing it.
    void Close();

private:
    static constexpr std::size_t BufferSize = 256 * 1024;

    std::unique_ptr<TFileHandle> File;
    TWorkingMemory Buffer;
    std::int64_t BufferStart = 0; // file offset of Buffer's first byte
    std::size_t BufferLength = 0;  // bytes of Buffer that hold file data
    std::int64_t Pos = 0;
};

} // namespace Zandorvik
