// Memory that cannot be had, on purpose: the program's operator new, which
// can be told to fail one allocation, so that a failure is tried at every
// point of a run, on whichever thread makes the allocation. zlib's own
// allocations (malloc) are left as they are. It replaces operator new for
// the whole program, so it is compiled only into the programs that use it
// (the rebuild fuzzer, the command line's failing-allocation build), never
// into the support library.
#pragma once

#include <cstdint>

class TFailingAllocation {
public:
    // Arms the Nth allocation from now (0 = the next) to fail: operator new
    // throws std::bad_alloc, its nothrow form returns null.
    explicit TFailingAllocation(std::uint32_t Nth);
    // Disarms; allocations succeed again.
    ~TFailingAllocation();
    TFailingAllocation(const TFailingAllocation&) = delete;
    TFailingAllocation& operator=(const TFailingAllocation&) = delete;

    // Whether an allocation failed while armed.
    bool Failed() const;
    // How many allocations were made since it was armed, while none failed.
    std::uint64_t Made() const;

    // True when the fuzzer runs in this mode: ZANDORVIK_FUZZ_ALLOCATION_FAILURE=1.
    static bool Enabled();
};
