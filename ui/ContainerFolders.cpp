#include "ContainerFolders.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>

#include <windows.h>

#include <shlwapi.h>

namespace Zandorvik {

namespace {

bool IsFolder(const std::wstring& Path)
{
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasContainerExtension(const std::wstring& Name)
{
    if (Name.size() < 4)
        return false;
    std::wstring Extension = Name.substr(Name.size() - 4);
    std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                   [](wchar_t C) { return C >= L'A' && C <= L'Z' ? static_cast<wchar_t>(C - L'A' + L'a') : C; });
    return Extension == L".imd" || Extension == L".fmb";
}

// The order Explorer shows names in: digits by their value, letters without
// regard to case; names it takes as equal then by code unit.
bool NameBefore(const std::wstring& Left, const std::wstring& Right)
{
    const int Order = StrCmpLogicalW(Left.c_str(), Right.c_str());
    return Order != 0 ? Order < 0 : Left < Right;
}

using TFindHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&FindClose)>;

// The containers directly in Folder, in name order; nothing when it cannot be read.
std::optional<std::vector<std::wstring>> ContainersIn(const std::wstring& Folder)
{
    const bool Separated = Folder.back() == L'\\' || Folder.back() == L'/' || Folder.back() == L':';
    const std::wstring Prefix = Separated ? Folder : Folder + L'\\';
    WIN32_FIND_DATAW Found;
    const HANDLE First =
        FindFirstFileExW((Prefix + L'*').c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0);
    if (First == INVALID_HANDLE_VALUE) {
        // Not even "." and "..", as at the root of a drive: an empty folder.
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return std::vector<std::wstring>();
        return std::nullopt;
    }
    const TFindHandle Search(First, &FindClose);
    std::vector<std::wstring> Names;
    do {
        // Regular files and links to them; no folder and no device.
        if ((Found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 &&
            HasContainerExtension(Found.cFileName))
            Names.push_back(Found.cFileName);
    } while (FindNextFileW(Search.get(), &Found));
    std::sort(Names.begin(), Names.end(), NameBefore);
    for (std::wstring& Name : Names)
        Name = Prefix + Name;
    return Names;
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
    std::wstring Full(MAX_PATH, L'\0');
    DWORD Length = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
    if (Length >= Full.size()) {
        Full.resize(Length);
        Length = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
    }
    if (Length == 0 || Length >= Full.size())
        return {};
    Full.resize(Length);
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
