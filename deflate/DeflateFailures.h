// The failures of the exact deflate, its own: whoever uses it turns them
// into failures of its own where it calls it.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <new>

namespace Zandorvik {

// The memory the engine takes up front cannot be had, or a thread of it
// cannot be started.
class EDeflateOutOfMemory : public std::exception {
public:
    const char* what() const noexcept override { return "exact deflate: out of memory"; }
};

// The engine met a state its own rules rule out: a fault of the engine.
class EDeflateFault : public std::exception {
public:
    const char* what() const noexcept override { return "exact deflate: internal fault"; }
};

// An array of Count, or EDeflateOutOfMemory.
template <class T>
std::unique_ptr<T[]> AllocateArray(std::size_t Count)
{
    std::unique_ptr<T[]> Block(new (std::nothrow) T[Count]);
    if (!Block)
        throw EDeflateOutOfMemory();
    return Block;
}

} // namespace Zandorvik
