#include "ContainerKind.h"

#include <cctype>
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

bool IsContainerName(const std::string& Name)
{
    if (Name.size() < 4)
        return false;
    std::string Extension = Name.substr(Name.size() - 4);
    for (char& C : Extension)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Extension == ".imd" || Extension == ".fmb";
}

} // namespace Zandorvik
