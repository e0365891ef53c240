#include "FileNames.h"

#include "FileAccess.h"

namespace Zandorvik {

const char PathSeparator = '/';

std::optional<std::vector<std::string>> ExpandWildcards(const std::string&)
{
    return std::nullopt;
}

bool NameBefore(const std::string& Left, const std::string& Right)
{
    return Left < Right;
}

bool EndsInSeparator(const std::string& Path)
{
    return !Path.empty() && Path.back() == '/';
}

std::string PathIdentity(const std::string& Path)
{
    return AbsolutePath(Path);
}

} // namespace Zandorvik
