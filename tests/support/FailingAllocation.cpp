/*
 * Replaces the global operator new and delete with malloc and free. A TFailingAllocation can arm a
 * countdown so that one chosen allocation fails. Each new form asks ShouldFail through Allocate.
 * The counter is shared by all threads, and ShouldFail disarms after the first failure, so only
 * one allocation fails per arming.
 */
#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Any thread may allocate: the one that takes the count to zero fails.
std::atomic<bool> Armed{false};
std::atomic<std::int64_t> Countdown{0};
std::atomic<bool> FailedOne{false};
std::int64_t ArmedAt = 0;

bool ShouldFail()
{
    if (!Armed.load(std::memory_order_relaxed))
        return false;
    // fetch_sub returns the value before the decrement, so the call that sees 0 fails. With Nth 2,
    // the counts 2, 1, 0 make the third allocation fail.
    if (Countdown.fetch_sub(1) != 0)
        return false;
    Armed = false;
    FailedOne = true;
    return true;
}

void* Allocate(std::size_t Size)
{
    if (ShouldFail())
        return nullptr;
    // Asking for at least 1 byte stops malloc(0) from returning null, which would look like a
    // failure.
    return std::malloc(Size ? Size : 1);
}

} // namespace

TFailingAllocation::TFailingAllocation(std::uint32_t Nth)
{
    Countdown = Nth;
    ArmedAt = Nth;
    FailedOne = false;
    Armed = true;
}

TFailingAllocation::~TFailingAllocation()
{
    Armed = false;
}

bool TFailingAllocation::Failed() const
{
    return FailedOne;
}

std::uint64_t TFailingAllocation::Made() const
{
    // With Nth 5 and three allocations made, Countdown is 2 and Made gives 3.
    return static_cast<std::uint64_t>(ArmedAt - Countdown.load());
}

bool TFailingAllocation::Enabled()
{
    const char* Mode = std::getenv("ZANDORVIK_FUZZ_ALLOCATION_FAILURE");
    // Only the exact value "1" turns the mode on.
    return Mode && std::strcmp(Mode, "1") == 0;
}

void* operator new(std::size_t Size)
{
    if (void* Block = Allocate(Size))
        return Block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t Size)
{
    if (void* Block = Allocate(Size))
        return Block;
    throw std::bad_alloc();
}

void* operator new(std::size_t Size, const std::nothrow_t&) noexcept
{
    return Allocate(Size);
}

void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept
{
    return Allocate(Size);
}

// Every new form gets its memory from malloc, so every delete form frees it with free.
void operator delete(void* Block) noexcept
{
    std::free(Block);
}

void operator delete[](void* Block) noexcept
{
    std::free(Block);
}

void operator delete(void* Block, std::size_t) noexcept
{
    std::free(Block);
}

void operator delete[](void* Block, std::size_t) noexcept
{
    std::free(Block);
}

void operator delete(void* Block, const std::nothrow_t&) noexcept
{
    std::free(Block);
}

void operator delete[](void* Block, const std::nothrow_t&) noexcept
{
    std::free(Block);
}
