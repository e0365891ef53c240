/*
 * Serves a file's bytes a fixed-size page at a time from one block of working memory. Each page
 * maps to slot `page % slot count`. The constructor sizes the block from the file size and budget,
 * halving it until an allocation succeeds. `PageAt` reads a page into its slot only when that slot
 * holds another page.
 */
#include "PageCache.h"

#include <algorithm>

namespace Zandorvik {

namespace {

std::size_t SlotsFor(std::int64_t FileSize, std::size_t Budget)
{
    // One page more than the whole pages, capped by what the budget holds: a 2500-byte file gives
    // 3 pages, and a budget of 2048 bytes caps that at 2 slots.
    const auto Pages =
        static_cast<std::size_t>(std::min<std::int64_t>(FileSize / static_cast<std::int64_t>(TPageCache::PageSize) + 1,
                                                        static_cast<std::int64_t>(Budget / TPageCache::PageSize)));
    // A budget below one page still gets one slot.
    return std::max<std::size_t>(Pages, 1);
}

} // namespace

TPageCache::TPageCache(TFileHandle& File, std::int64_t FileSize, std::size_t Budget) : FFile(File)
{
    // The cache only saves system calls: a smaller one serves as well as
    // memory allows.
    for (std::size_t Slots = SlotsFor(FileSize, Budget);; Slots /= 2) {
        try {
            FMemory = std::make_unique<TWorkingMemory>(Slots * PageSize);
            FSlots.resize(Slots);
            return;
        } catch (const std::exception&) {
            FMemory.reset();
            // Even a single page could not be had, so the allocation failure reaches the caller.
            if (Slots <= 1)
                throw;
        }
    }
}

TPageCache::TPage TPageCache::PageAt(std::int64_t Offset)
{
    const std::int64_t Page = Offset / static_cast<std::int64_t>(PageSize);
    // Each page has one slot: a file that fits has a slot for every page.
    const auto Index = static_cast<std::size_t>(Page % static_cast<std::int64_t>(FSlots.size()));
    TSlot& Slot = FSlots[Index];
    unsigned char* const Data = FMemory->Data() + Index * PageSize;
    if (Slot.Page != Page) {
        std::size_t Got = 0;
        while (Got < PageSize) {
            const std::size_t Part =
                FFile.ReadAt(Page * static_cast<std::int64_t>(PageSize) + static_cast<std::int64_t>(Got), Data + Got,
                             PageSize - Got);
            // A read of nothing ends the page at the end of the file, so `Length` falls short.
            if (Part == 0)
                break;
            Got += Part;
        }
        // A page past the end is recorded with length 0, so asking again does not read again.
        Slot.Page = Page;
        Slot.Length = Got;
    }
    return {Page * static_cast<std::int64_t>(PageSize), Data, Slot.Length};
}

} // namespace Zandorvik
