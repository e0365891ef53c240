/*
 * Expands folders among the window's paths into the containers their trees hold, and finds the
 * folder a path names or lies in. Both take wide paths and convert them to UTF-8 for the folder
 * check and the tree walk, then back to wide.
 */
#include "ContainerFolders.h"

#include "ContainerKind.h"
#include "FolderTree.h"
#include "Folders.h"
#include "Utf8.h"
#include "Win32File.h"

#include <windows.h>

namespace Zandorvik {

namespace {

// Wide form of the namespace's own IsFolder, which takes UTF-8; the qualified name keeps it from
// calling itself.
bool IsFolder(const std::wstring& Path)
{
    return Zandorvik::IsFolder(WideToUtf8(Path));
}

} // namespace

TOpenedPaths WithFoldersOpened(const std::vector<std::wstring>& Paths)
{
    TOpenedPaths Result;
    for (const std::wstring& Path : Paths) {
        if (Path.empty() || !IsFolder(Path)) {
            Result.Paths.push_back(Path);
            continue;
        }
        const std::vector<TContainerJob> Entries =
            ContainersOfFolder(WideToUtf8(Path), TFolderScope::TreeFolderByFolder);
        // An empty tree keeps the folder's own path, so its run can end with NoContainersText.
        if (Entries.empty()) {
            Result.Paths.push_back(Path);
            Result.Unopened.push_back({WideToUtf8(Path), NoContainersText});
        }
        for (const TContainerJob& Entry : Entries) {
            Result.Paths.push_back(Utf8ToWide(Entry.Path));
            if (!Entry.Failure.empty())
                Result.Unopened.push_back({Entry.Path, Entry.Failure});
        }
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
    // For "C:\d\x.imd" the folder is "C:\d"; for "C:\x.imd" it is "C:\".
    const std::wstring::size_type Separator = Full.find_last_of(L"\\/");
    if (Separator == std::wstring::npos)
        return {};
    // A folder at the root keeps its separator: "C:" alone is another folder.
    const std::wstring Folder = Full.substr(0, Separator == 2 && Full[1] == L':' ? 3 : Separator);
    return IsFolder(Folder) ? Folder : std::wstring();
}

} // namespace Zandorvik
