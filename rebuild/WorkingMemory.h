// A fixed block of scratch memory owned for one operation. When it cannot be
// had the operation fails with "Out of memory".
#pragma once

#include <cstddef>
#include <memory>

namespace Zandorvik {

class TWorkingMemory {
public:
    explicit TWorkingMemory(std::size_t Size);
    unsigned char* Data() const { return Block.get(); }
    std::size_t Size() const { return BlockSize; }

private:
    std::unique_ptr<unsigned char[]> Block;
    std::size_t BlockSize;
};

} // namespace Zandorvik
