/*
 * Allocates with nothrow new, and throws EOutOfMemory when the block cannot be had.
 */
#include "WorkingMemory.h"

#include "Failures.h"

#include <new>

namespace Zandorvik {

TWorkingMemory::TWorkingMemory(std::size_t Size) : Block(new (std::nothrow) unsigned char[Size]), BlockSize(Size)
{
    if (!Block)
        throw EOutOfMemory();
}

} // namespace Zandorvik
