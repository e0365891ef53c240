#include "PathInput.h"

namespace Zandorvik {

std::wstring PathFromInput(const std::wstring& Text)
{
    if (Text.size() >= 2 && Text.front() == L'"' && Text.back() == L'"')
        return Text.substr(1, Text.size() - 2);
    return Text;
}

} // namespace Zandorvik
