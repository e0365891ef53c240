// Pages of a file kept in memory for a walk whose chain jumps about it: once
// read, a page serves every later header in it without another system call.
#pragma once

#include "FileAccess.h"
#include "WorkingMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Zandorvik {

class TPageCache {
public:
    static constexpr std::size_t PageSize = 1024;

    // Room for up to Budget bytes of pages of a file of FileSize bytes: a
    // file that fits is held whole once read. Where that much memory cannot
    // be had, less is taken; EOutOfMemory when not even a little can.
    TPageCache(TFileHandle& File, std::int64_t FileSize, std::size_t Budget);

    struct TPage {
        std::int64_t Start = 0;
        const unsigned char* Data = nullptr;
        std::size_t Length = 0; // fewer than a page at the end of the file, none past it
    };
    // The page that holds Offset, read from the file unless it is held.
    TPage PageAt(std::int64_t Offset);

private:
    struct TSlot {
        std::int64_t Page = -1; // none
        std::size_t Length = 0;
    };

    TFileHandle& FFile;
    std::unique_ptr<TWorkingMemory> FMemory;
    std::vector<TSlot> FSlots;
};

} // namespace Zandorvik
