#include "FileNames.h"

#include "FileAccess.h"
#include "Utf8.h"
#include "Win32FindHandle.h"

#include <algorithm>

#include <windows.h>

namespace Zandorvik {

const char PathSeparator = '\\';

namespace {

// Where the last component begins: after the last "\", "/" or drive ":".
std::string::size_type NameStart(const std::string& Path)
{
    const std::string::size_type Last = Path.find_last_of("\\/:");
    return Last == std::string::npos ? 0 : Last + 1;
}

// One search handle, closed on every path.

} // namespace

std::optional<std::vector<std::string>> ExpandWildcards(const std::string& Argument)
{
    const std::string::size_type Start = NameStart(Argument);
    if (Argument.find_first_of("*?", Start) == std::string::npos)
        return std::nullopt;
    std::vector<std::string> Names;
    WIN32_FIND_DATAW Found;
    const TFindHandle Search(
        FindFirstFileExW(Utf8ToWide(Argument).c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0));
    if (Search.Get() != INVALID_HANDLE_VALUE) {
        do {
            if ((Found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0)
                Names.push_back(WideToUtf8(Found.cFileName));
        } while (FindNextFileW(Search.Get(), &Found));
    }
    std::sort(Names.begin(), Names.end(), NameBefore);
    const std::string Folder = Argument.substr(0, Start);
    for (std::string& Name : Names)
        Name = Folder + Name;
    return Names;
}

bool NameBefore(const std::string& Left, const std::string& Right)
{
    const std::wstring WideLeft = Utf8ToWide(Left);
    const std::wstring WideRight = Utf8ToWide(Right);
    const int Caseless = CompareStringOrdinal(WideLeft.c_str(), static_cast<int>(WideLeft.size()), WideRight.c_str(),
                                              static_cast<int>(WideRight.size()), TRUE);
    if (Caseless != CSTR_EQUAL)
        return Caseless == CSTR_LESS_THAN;
    return WideLeft < WideRight;
}

bool EndsInSeparator(const std::string& Path)
{
    return !Path.empty() && (Path.back() == '\\' || Path.back() == '/' || Path.back() == ':');
}

std::string PathIdentity(const std::string& Path)
{
    std::wstring Wide = Utf8ToWide(AbsolutePath(Path));
    if (!Wide.empty())
        CharUpperBuffW(Wide.data(), static_cast<DWORD>(Wide.size()));
    return WideToUtf8(Wide);
}

} // namespace Zandorvik
