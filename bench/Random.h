// A fast generator of the same bytes on every run, so that figures of one
// run compare with those of the next.
#pragma once

#include <cstdint>

namespace ZandorvikBench {

// xoshiro256**: fast enough that making 256 MiB of data stays a small part of
// the run.
class TRandom {
public:
    explicit TRandom(std::uint64_t Seed);

    std::uint64_t Next();
    // Uniform in [0, Bound).
    std::uint32_t Below(std::uint32_t Bound) { return static_cast<std::uint32_t>((Next() >> 32) * Bound >> 32); }
    // Spread evenly over the orders of magnitude between Low and High.
    std::int64_t LogUniform(std::int64_t Low, std::int64_t High);

private:
    std::uint64_t FState[4];
};

} // namespace ZandorvikBench
