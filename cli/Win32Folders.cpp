/*
 * Lists a folder for the walk, sorting its entries into files and subfolders, and tells whether a
 * path is a folder. The entries "." and "..", devices and folders that are reparse points are left
 * out. An empty match gives an empty listing, and any other failure to open throws EFOpenError,
 * with the system's message or else the error number.
 */
#include "Folders.h"

#include "Failures.h"
#include "FileAccess.h"
#include "Utf8.h"
#include "Win32FindHandle.h"

#include <windows.h>

namespace Zandorvik {

namespace {

[[noreturn]] void CannotOpen(const std::string& Path, DWORD Error)
{
    // FormatMessageW allocates the text; Text stays null when no message exists, and "Error" with
    // the number is used.
    wchar_t* Text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   Error, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
    const std::string Narrow = Text ? WideToUtf8(Text) : "Error " + std::to_string(Error);
    LocalFree(Text);
    throw EFOpenError(AbsolutePath(Path), TrimErrorText(Narrow));
}

} // namespace

TFolderListing ListFolder(const std::string& Path)
{
    // A path ending in a separator or a drive colon takes "*" directly: "C:" becomes "C:*", while
    // "a" becomes "a\\*".
    const bool Separated = !Path.empty() && (Path.back() == '\\' || Path.back() == '/' || Path.back() == ':');
    WIN32_FIND_DATAW Found;
    const TFindHandle Search(FindFirstFileExW(Utf8ToWide(Separated ? Path + "*" : Path + "\\*").c_str(),
                                              FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0));
    TFolderListing Listing;
    if (Search.Get() == INVALID_HANDLE_VALUE) {
        const DWORD Error = GetLastError();
        // No matching entry is an empty folder, not an error.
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
            // Reparse-point folders are not listed, so the walk never follows a junction or link.
            if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                Listing.Folders.push_back(WideToUtf8(Name));
        } else if ((Attributes & FILE_ATTRIBUTE_DEVICE) == 0) {
            Listing.Files.push_back(WideToUtf8(Name));
        }
    } while (FindNextFileW(Search.Get(), &Found));
    return Listing;
}

bool IsFolder(const std::string& Path)
{
    const DWORD Attributes = GetFileAttributesW(Utf8ToWide(Path).c_str());
    // A path whose attributes cannot be read counts as not a folder.
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace Zandorvik
