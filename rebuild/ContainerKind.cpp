#include "ContainerKind.h"

#include <cstring>

namespace Zandorvik {

const TContainerKind ImdKind = {"IMD", {'I', 'M', 'D', ' '}, 56};
const TContainerKind FmbKind = {"FMB", {'F', 'M', 'B', ' '}, 28};

std::optional<TContainerKind> RecognizeKind(const unsigned char* FirstBytes, std::size_t Count)
{
    if (Count < 4)
        return std::nullopt;
    for (const TContainerKind* Kind : {&ImdKind, &FmbKind})
        if (std::memcmp(FirstBytes, Kind->Magic, 4) == 0)
            return *Kind;
    return std::nullopt;
}

} // namespace Zandorvik
