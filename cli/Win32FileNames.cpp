/*
 * Gives Windows meanings to file names. ExpandWildcards expands "*" and "?" in an argument's last
 * component into matching files, sorted, each with the argument's own folder prefix. FileKey makes
 * different spellings of one file compare equal: the folder is named by its volume serial and file
 * index and the name is upper-cased. Only the folder has to open, so a file not yet created still
 * gets a key. When the folder cannot be read, the key is the upper-cased absolute path.
 */
#include "FileNames.h"

#include "FileAccess.h"
#include "Folders.h"
#include "Utf8.h"
#include "Win32File.h"
#include "Win32LongPath.h"

#include <algorithm>
#include <cstdint>

#include <windows.h>

namespace Zandorvik {

namespace {

// Where the last component begins: after the last "\", "/" or drive ":".
std::string::size_type NameStart(const std::string& Path)
{
    // For "C:x*.imd" the name starts at 2; for "a\\b/c" it starts at 4.
    const std::string::size_type Last = Path.find_last_of("\\/:");
    return Last == std::string::npos ? 0 : Last + 1;
}

} // namespace

std::optional<std::vector<std::string>> ExpandWildcards(const std::string& Argument)
{
    const std::string::size_type Start = NameStart(Argument);
    // Wildcards in the folder part are not expanded; nullopt tells the caller to take the argument
    // as it stands.
    if (Argument.find_first_of("*?", Start) == std::string::npos)
        return std::nullopt;
    std::vector<std::string> Names;
    WIN32_FIND_DATAW Found;
    const TFindHandle Search(
        FindFirstFileExW(Utf8ToWide(Argument).c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0));
    // No match leaves the handle invalid and gives an empty list rather than nullopt.
    if (Search.Valid()) {
        do {
            // Folders and devices never count as matches.
            if ((Found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0)
                Names.push_back(WideToUtf8(Found.cFileName));
        } while (FindNextFileW(Search.Get(), &Found));
    }
    // cFileName holds only the name, so the folder prefix is added back after sorting.
    std::sort(Names.begin(), Names.end(), NameBefore);
    const std::string Folder = Argument.substr(0, Start);
    for (std::string& Name : Names)
        Name = Folder + Name;
    return Names;
}

std::string FileKey(const std::string& Path)
{
    const std::wstring Full = Utf8ToWide(SystemFiles().AbsolutePath(Path));
    const std::wstring::size_type Last = Full.find_last_of(L"\\/");
    const std::wstring::size_type NameAt = Last == std::wstring::npos ? 0 : Last + 1;
    std::wstring Name = Full.substr(NameAt);
    // Upper-casing the name makes names that differ only in case give one key.
    if (!Name.empty())
        CharUpperBuffW(Name.data(), static_cast<DWORD>(Name.size()));
    BY_HANDLE_FILE_INFORMATION Information;
    // A path with no folder part cannot be keyed by its folder.
    if (NameAt > 0) {
        // A folder opens as a file only with backup semantics; reading its
        // attributes needs no other right, and it is shared with everyone.
        const TOwnedHandle Folder(CreateFileW(ReachablePath(Full.substr(0, NameAt)).c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (Folder.Valid() && GetFileInformationByHandle(Folder.Get(), &Information)) {
            // The file index comes in two 32-bit halves, joined here into one 64-bit number.
            const std::uint64_t Index =
                (static_cast<std::uint64_t>(Information.nFileIndexHigh) << 32) | Information.nFileIndexLow;
            return "file " + std::to_string(Information.dwVolumeSerialNumber) + ":" + std::to_string(Index) + "\\" +
                   WideToUtf8(Name);
        }
    }
    std::wstring Spelling = Full.substr(0, NameAt);
    if (!Spelling.empty())
        CharUpperBuffW(Spelling.data(), static_cast<DWORD>(Spelling.size()));
    // The "path " and "file " prefixes keep the two kinds of key from ever being equal.
    return "path " + WideToUtf8(Spelling + Name);
}

} // namespace Zandorvik
