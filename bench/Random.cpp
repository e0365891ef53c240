/*
 * xoshiro256** seeded by splitmix64, plus a draw spread evenly over orders of magnitude.
 */
#include "Random.h"

#include <algorithm>
#include <cmath>

namespace ZandorvikBench {

namespace {

std::uint64_t Rotate(std::uint64_t X, int K)
{
    // K is 7 or 45 at every call, never 0 or 64.
    return (X << K) | (X >> (64 - K));
}

} // namespace

TRandom::TRandom(std::uint64_t Seed)
{
    // splitmix64 spreads one seed over the four words of state.
    for (std::uint64_t& Word : FState) {
        Seed += 0x9E3779B97F4A7C15u;
        std::uint64_t Z = Seed;
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
        Word = Z ^ (Z >> 31);
    }
}

std::uint64_t TRandom::Next()
{
    // The output comes from the state before this step's update.
    const std::uint64_t Result = Rotate(FState[1] * 5, 7) * 9;
    const std::uint64_t T = FState[1] << 17;
    FState[2] ^= FState[0];
    FState[3] ^= FState[1];
    FState[1] ^= FState[2];
    FState[0] ^= FState[3];
    FState[2] ^= T;
    FState[3] = Rotate(FState[3], 45);
    return Result;
}

std::int64_t TRandom::LogUniform(std::int64_t Low, std::int64_t High)
{
    // The top 53 bits of Next divided by 2^53 give a double in [0, 1).
    const double Unit = static_cast<double>(Next() >> 11) / 9007199254740992.0;
    // Interpolates in log space: with Low 1024 and High 262144, Unit 0.5 gives sqrt(1024 * 262144)
    // = 16384.
    const double Value = std::exp(std::log(double(Low)) + Unit * (std::log(double(High)) - std::log(double(Low))));
    // The clamp keeps floating-point rounding from leaving [Low, High].
    return std::clamp(static_cast<std::int64_t>(Value), Low, High);
}

} // namespace ZandorvikBench
