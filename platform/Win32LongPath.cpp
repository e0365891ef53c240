/*
 * Prefixes the absolute path only when it is long and not prefixed already: "\\server\share\..."
 * becomes "\\?\UNC\server\share\...".
 */
#include "Win32LongPath.h"

#include "Win32File.h"

namespace Zandorvik {

std::wstring ReachablePath(const std::wstring& Path)
{
    const std::wstring Absolute = FullPath(Path);
    if (Absolute.empty())
        return Path;
    if (Absolute.size() < MAX_PATH || Absolute.compare(0, 4, L"\\\\?\\") == 0 ||
        Absolute.compare(0, 4, L"\\\\.\\") == 0)
        return Absolute;
    if (Absolute.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + Absolute.substr(2);
    return L"\\\\?\\" + Absolute;
}

} // namespace Zandorvik
