// An observer that cancels a walk once its packed table passes a budget: a
// small hostile container (a large count over a record length of 0) would
// otherwise walk up to the 2 GiB cap, far too long for one fuzzing input.
#pragma once

#include "RebuildObserver.h"

#include <cstdint>

class TPackedBudget : public Zandorvik::TRebuildObserver {
public:
    // Twice the walk's reporting step, so that a cancel is reached from
    // either side of a report; more only slows every repeating input.
    static constexpr std::int64_t Bytes = 2 << 20;
    // A multiple of it, for a container that is large on purpose.
    static constexpr std::int64_t LargeBytes = 8 * Bytes;

    explicit TPackedBudget(std::int64_t Limit = Bytes) : FLimit(Limit) {}

    bool Progress(const Zandorvik::TRebuildProgress& Progress) override { return Progress.PackedBytes <= FLimit; }

private:
    std::int64_t FLimit;
};
