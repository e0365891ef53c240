// Every goal a figure is set against, each stated once: its limit and the
// unit it is in. A figure meets its goal at the limit or below it, and the
// goal printed beside the figure is made from the same entry.
#pragma once

#include <string>

namespace ZandorvikBench {

struct TGoal {
    double Limit;
    // After the limit and after the figure: " s", " MiB", "x", or none for
    // a ratio of two times.
    const char* Unit;
    // Of the limit as printed.
    int Decimals;
};

// The rebuild's time against the least work of this design: a game's
// realistic container, a million tiny entries; the realistic one against
// pigz over the same packed bytes.
constexpr TGoal RealisticGoal{1.00, "", 2};
constexpr TGoal TinyGoal{1.10, "", 2};
constexpr TGoal RealisticPigzGoal{1.05, "", 2};

// The peak memory of a rebuild, a listing, a hostile container, a folder at
// one job.
constexpr TGoal MemoryGoal{32, " MiB", 0};
// A large table is compressed on each processor the rebuild uses, 8 MiB
// more each.
constexpr TGoal MemoryGoalOn(unsigned Processors)
{
    return {MemoryGoal.Limit + 8.0 * Processors, MemoryGoal.Unit, MemoryGoal.Decimals};
}

// A hostile container ends within this; one whose headers decide its
// failure, and the check of a table that inflates past its header, sooner.
constexpr TGoal HostileSecondsGoal{30, " s", 0};
constexpr TGoal HeaderDecidedSecondsGoal{2, " s", 0};

// A chain that jumps about its container against one in file order, and a
// long one that jumps.
constexpr TGoal ShuffledRatioGoal{3, "x", 0};
constexpr TGoal ShuffledSecondsGoal{2, " s", 0};

// A listing of a million entries against their rebuild.
constexpr TGoal ListingGoal{1.5, "x", 1};

// A --files-from list of a million lines, in the memory of one piece of it
// (MemoryGoal).
constexpr TGoal LongListSecondsGoal{60, " s", 0};

// A folder of small containers at one job against pigz over their packed
// bytes, in time and in processor time; two jobs against one on it; a
// folder of 100,000 at two jobs, whose memory holds each container's path
// and, until printed, its result.
constexpr TGoal FolderGoal{1.5, "x", 1};
constexpr TGoal FolderParallelGoal{0.60, "", 2};
constexpr TGoal LargeFolderSecondsGoal{60, " s", 0};
constexpr TGoal LargeFolderMemoryGoal{40, " MiB", 0};

// Two jobs on large containers against one: one job already compresses a
// large table on every processor, so two are never slower.
constexpr TGoal ParallelGoal{1.00, "", 2};

// The rebuild of one large container against one stream, zlib's own deflate
// on one processor with the least work around it: on one processor what is
// left is the rebuild's own cost; on two and on every processor the
// realistic container's share of the work. Against pigz on as many
// processors, on the realistic container and on bytes that do not compress.
// A container no guess ever meets is never slower on more processors than
// on one, within noise.
constexpr TGoal OneProcessorGoal{1.02, "", 2};
constexpr TGoal TwoProcessorsGoal{0.60, "", 2};
constexpr TGoal EveryProcessorGoal{0.30, "", 2};
constexpr TGoal PigzGoal{1.00, "", 2};
constexpr TGoal NeverSlowerGoal{1.02, "", 2};
// The progress line's time left against the time the batch then still
// takes, the larger over the smaller, at its worst.
constexpr TGoal TimeLeftGoal{2, "x", 0};

// A figure as it is printed: its value to Decimals in its goal's unit, then
// Note. Counts is false for a run that did not end by itself, which misses
// its goal whatever its figure.
struct TFigure {
    double Value;
    int Decimals;
    std::string Note = "";
    bool Counts = true;
};

// Prints What, the figure, its goal and PASS or MISS on one line, What in
// a column WhatWidth wide.
void PrintGoal(const std::string& What, const TGoal& Goal, const TFigure& Figure, int WhatWidth = 22);

} // namespace ZandorvikBench
