/*
 * Answers the walk's and the job's questions about folders on Windows, turning the core's UTF-8
 * names into UTF-16 for each call. TFolderWalk keeps one absolute path in its TPlace: Enter
 * appends a name and saves the length before it, and Leave cuts back to that length, so Enter and
 * Leave must nest like a stack. List reads whichever folder that path names at the time. The free
 * functions order names, test and size paths, join names, and tell whether a path failed only for
 * its length.
 */
#include "Folders.h"

#include "Failures.h"
#include "FileAccess.h"
#include "Utf8.h"
#include "Win32File.h"
#include "Win32LongPath.h"

#include <windows.h>

#include <shlwapi.h>

namespace Zandorvik {

namespace {

// Reports the failure against the absolute form of Path, with the system's text for Error; it
// never returns.
[[noreturn]] void CannotOpen(const std::string& Path, DWORD Error)
{
    throw EFOpenError(SystemFiles().AbsolutePath(Path), SystemText(Error));
}

std::wstring Join(const std::wstring& Folder, const std::wstring& Name)
{
    // Adds a backslash only where Folder lacks one: "C:\" and "a" give "C:\a", while "C:\x" and
    // "a" give "C:\x\a".
    return !Folder.empty() && Folder.back() == L'\\' ? Folder + Name : Folder + L"\\" + Name;
}

} // namespace

struct TFolderWalk::TPlace {
    // The absolute path of the folder the walk stands in: the names the
    // walk met are added to it as they are, never read again as a spelling.
    std::wstring Folder;
    // The length of Folder before each Enter.
    std::vector<std::wstring::size_type> Before;
};

TFolderWalk::TFolderWalk(const std::string& Path) : FPlace(std::make_unique<TPlace>())
{
    FPlace->Folder = Utf8ToWide(SystemFiles().AbsolutePath(Path));
}

TFolderWalk::~TFolderWalk() = default;

TFolderListing TFolderWalk::List(const std::string& Path)
{
    WIN32_FIND_DATAW Found;
    // The pattern goes through ReachablePath, so a folder deeper than MAX_PATH is still listed.
    const TFindHandle Search(FindFirstFileExW(ReachablePath(Join(FPlace->Folder, L"*")).c_str(), FindExInfoBasic,
                                              &Found, FindExSearchNameMatch, nullptr, 0));
    TFolderListing Listing;
    if (!Search.Valid()) {
        const DWORD Error = GetLastError();
        // No matching entry at all is an empty listing; any other failure throws.
        if (Error == ERROR_FILE_NOT_FOUND)
            return Listing;
        CannotOpen(Path, Error);
    }
    do {
        const std::wstring Name = Found.cFileName;
        if (Name == L"." || Name == L"..")
            continue;
        const DWORD Attributes = Found.dwFileAttributes;
        // A junction or a symbolic link to a folder is a reparse point.
        if (Attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Junctions and links to folders are left out, so the walk never follows one into
            // another tree or back into itself.
            if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                Listing.Folders.push_back(WideToUtf8(Name));
        } else if ((Attributes & FILE_ATTRIBUTE_DEVICE) == 0) {
            Listing.Files.push_back(WideToUtf8(Name));
        }
    } while (FindNextFileW(Search.Get(), &Found));
    // The loop ends when FindNextFileW fails, and only ERROR_NO_MORE_FILES marks a complete
    // listing.
    const DWORD Error = GetLastError();
    if (Error != ERROR_NO_MORE_FILES)
        CannotOpen(Path, Error);
    return Listing;
}

// Always succeeds, since only the path grows; a bad name shows up at the next List.
bool TFolderWalk::Enter(const std::string& Name, const std::string&)
{
    FPlace->Before.push_back(FPlace->Folder.size());
    FPlace->Folder = Join(FPlace->Folder, Utf8ToWide(Name));
    return true;
}

void TFolderWalk::Leave(const std::string&)
{
    // Restores the length saved by the latest Enter, so a Leave needs an Enter before it.
    FPlace->Folder.resize(FPlace->Before.back());
    FPlace->Before.pop_back();
}

bool NameBefore(const std::string& Left, const std::string& Right)
{
    const std::wstring WideLeft = Utf8ToWide(Left);
    const std::wstring WideRight = Utf8ToWide(Right);
    // Digit runs compare as numbers, so "t2" comes before "t10"; names the logical compare calls
    // equal, such as "A" and "a", fall back to code units, which puts "A" first.
    const int Order = StrCmpLogicalW(WideLeft.c_str(), WideRight.c_str());
    return Order != 0 ? Order < 0 : WideLeft < WideRight;
}

bool IsFolder(const std::string& Path)
{
    const DWORD Attributes = GetFileAttributesW(Utf8ToWide(Path).c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::int64_t> FileSize(const std::string& Path)
{
    WIN32_FILE_ATTRIBUTE_DATA Data;
    if (!GetFileAttributesExW(Utf8ToWide(Path).c_str(), GetFileExInfoStandard, &Data) ||
        (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // The size comes as two 32-bit halves, high and low.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow);
}

std::string InFolder(const std::string& Folder, const std::string& Name)
{
    // A trailing ':' counts as a separator, so "C:" and "x" give "C:x".
    const bool Separated = !Folder.empty() && (Folder.back() == '\\' || Folder.back() == '/' || Folder.back() == ':');
    return Separated ? Folder + Name : Folder + "\\" + Name;
}

std::string PathBeyondLimit(const std::string& Path)
{
    const std::wstring Wide = Utf8ToWide(Path);
    // A message is returned only for a path of MAX_PATH or more that fails by its plain name yet
    // is found in the long form.
    if (Wide.size() < MAX_PATH || GetFileAttributesW(Wide.c_str()) != INVALID_FILE_ATTRIBUTES)
        return {};
    const DWORD Error = GetLastError();
    // Any other failure is the job's to tell.
    if (GetFileAttributesW(ReachablePath(Wide).c_str()) == INVALID_FILE_ATTRIBUTES)
        return {};
    return TrimErrorText(SystemText(Error));
}

} // namespace Zandorvik
