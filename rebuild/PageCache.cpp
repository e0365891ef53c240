#include "PageCache.h"

#include <algorithm>

namespace Zandorvik {

namespace {

std::size_t SlotsFor(std::int64_t FileSize, std::size_t Budget)
{
    const auto Pages = static_cast<std::size_t>(
        std::min<std::int64_t>(FileSize / static_cast<std::int64_t>(TPageCache::PageSize) + 1,
                               static_cast<std::int64_t>(Budget / TPageCache::PageSize)));
    return std::max<std::size_t>(Pages, 1);
}

} // namespace

TPageCache::TPageCache(TFileHandle& File, std::int64_t FileSize, std::size_t Budget)
    : FFile(File), FSlots(SlotsFor(FileSize, Budget)), FMemory(FSlots * PageSize), FPages(FSlots, -1),
      FLengths(FSlots, 0)
{
}

TPageCache::TPage TPageCache::PageAt(std::int64_t Offset)
{
    const std::int64_t Page = Offset / static_cast<std::int64_t>(PageSize);
    // Each page has one slot: a file that fits has a slot for every page.
    const auto Slot = static_cast<std::size_t>(Page % static_cast<std::int64_t>(FSlots));
    unsigned char* const Data = FMemory.Data() + Slot * PageSize;
    if (FPages[Slot] != Page) {
        std::size_t Got = 0;
        while (Got < PageSize) {
            const std::size_t Part =
                FFile.ReadAt(Page * static_cast<std::int64_t>(PageSize) + static_cast<std::int64_t>(Got), Data + Got,
                             PageSize - Got);
            if (Part == 0)
                break;
            Got += Part;
        }
        FPages[Slot] = Page;
        FLengths[Slot] = Got;
    }
    return {Page * static_cast<std::int64_t>(PageSize), Data, FLengths[Slot]};
}

} // namespace Zandorvik
