#include "ContainerFolders.h"

#include "ContainerKind.h"
#include "Failures.h"
#include "Folders.h"
#include "Utf8.h"
#include "Win32File.h"

#include <algorithm>
#include <optional>

#include <windows.h>

#include <shlwapi.h>

namespace Zandorvik {

namespace {

bool IsFolder(const std::wstring& Path)
{
    return Zandorvik::IsFolder(WideToUtf8(Path));
}

// The order Explorer shows names in: digits by their value, letters without
// regard to case; names it takes as equal then by code unit.
bool ExplorerBefore(const std::string& Left, const std::string& Right)
{
    const std::wstring WideLeft = Utf8ToWide(Left);
    const std::wstring WideRight = Utf8ToWide(Right);
    const int Order = StrCmpLogicalW(WideLeft.c_str(), WideRight.c_str());
    return Order != 0 ? Order < 0 : WideLeft < WideRight;
}

// The containers directly in Folder, in Explorer's order; nothing when it
// cannot be read.
std::optional<std::vector<std::wstring>> ContainersIn(const std::wstring& Folder)
{
    const std::string Path = WideToUtf8(Folder);
    TFolderListing Listing;
    try {
        Listing = TFolderWalk(Path).List(Path);
    } catch (const EFailure&) {
        return std::nullopt;
    }
    std::vector<std::string> Names;
    for (const std::string& File : Listing.Files)
        if (IsContainerName(File))
            Names.push_back(File);
    std::sort(Names.begin(), Names.end(), ExplorerBefore);
    std::vector<std::wstring> Containers;
    for (const std::string& Name : Names)
        Containers.push_back(Utf8ToWide(InFolder(Path, Name)));
    return Containers;
}

} // namespace

TOpenedPaths WithFoldersOpened(const std::vector<std::wstring>& Paths)
{
    TOpenedPaths Result;
    for (const std::wstring& Path : Paths) {
        std::optional<std::vector<std::wstring>> Containers;
        if (!Path.empty() && IsFolder(Path))
            Containers = ContainersIn(Path);
        if (Containers && Containers->empty())
            Result.EmptyFolders.push_back(Path);
        if (!Containers || Containers->empty())
            Result.Paths.push_back(Path);
        else
            Result.Paths.insert(Result.Paths.end(), Containers->begin(), Containers->end());
    }
    return Result;
}

std::wstring FolderOf(const std::wstring& Path)
{
    if (Path.empty())
        return {};
    const std::wstring Full = FullPath(Path);
    if (Full.empty())
        return {};
    if (IsFolder(Full))
        return Full;
    const std::wstring::size_type Separator = Full.find_last_of(L"\\/");
    if (Separator == std::wstring::npos)
        return {};
    // A folder at the root keeps its separator: "C:" alone is another folder.
    const std::wstring Folder = Full.substr(0, Separator == 2 && Full[1] == L':' ? 3 : Separator);
    return IsFolder(Folder) ? Folder : std::wstring();
}

} // namespace Zandorvik
