/*
 * Builds a chain of folders, all with one name made of a run of 'd' characters, so deep that the
 * container's whole path is longer than the system allows. It writes the container at the bottom
 * and removes the chain when destroyed. On Windows each path is turned into UTF-16 with the "\\?\"
 * prefix. On POSIX each level is made and opened through the descriptor of the level above, so no
 * call sees more than one name. The destructor reopens the chain from Top the same way and removes
 * files and then folders, deepest first.
 */
#include "DeepTree.h"

#include "SupportError.h"

#include <vector>

#ifdef _WIN32
#include "Win32File.h"

#include <windows.h>
#else
#include "PosixFile.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ZandorvikTest {

#ifdef _WIN32

namespace {

const char Separator = '\\';
constexpr std::size_t NameLength = 100;
// With MAX_PATH 260 this is 260 / 101 + 1 = 3 levels, or 303 characters with separators, which is
// past the limit.
constexpr int Levels = MAX_PATH / (NameLength + 1) + 1;

std::wstring LongForm(const std::string& Path)
{
    // The first call only measures the length in UTF-16 units, and the second fills the string.
    const int Length = MultiByteToWideChar(CP_UTF8, 0, Path.data(), static_cast<int>(Path.size()), nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Path.data(), static_cast<int>(Path.size()), Wide.data(), Length);
    for (wchar_t& C : Wide)
        if (C == L'/')
            C = L'\\';
    // The "\\?\" form does not translate slashes, which is why they are replaced above.
    return L"\\\\?\\" + Wide;
}

void Write(const std::wstring& Path, const TBytes& Bytes)
{
    const Zandorvik::TOwnedHandle File(
        CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD Written = 0;
    if (!File.Valid() || !WriteFile(File.Get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &Written, nullptr) ||
        Written != Bytes.size())
        throw ESupportError("cannot write the deep container");
}

// Removes the files directly in Folder.
void RemoveFiles(const std::wstring& Folder)
{
    WIN32_FIND_DATAW Found;
    const Zandorvik::TFindHandle Search(FindFirstFileW((Folder + L"\\*").c_str(), &Found));
    if (!Search.Valid())
        return;
    do {
        // Subfolders are skipped; the chain's own folder is removed by the caller's loop.
        if ((Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            DeleteFileW((Folder + L"\\" + Found.cFileName).c_str());
    } while (FindNextFileW(Search.Get(), &Found));
}

} // namespace

TDeepTree::TDeepTree(const std::string& Top, const TBytes& Container)
    : FTop(Top), FName(NameLength, 'd'), FLevels(Levels)
{
    std::string Path = Top;
    for (int Level = 0; Level < FLevels; ++Level) {
        Path += Separator + FName;
        // CreateDirectoryW fails when the folder already exists, so a chain left by an earlier run
        // stops construction.
        if (!CreateDirectoryW(LongForm(Path).c_str(), nullptr))
            throw ESupportError("cannot make the deep folder " + Path);
    }
    FContainer = Path + Separator + "deep.imd";
    Write(LongForm(FContainer), Container);
}

TDeepTree::~TDeepTree()
{
    std::vector<std::wstring> Folders;
    std::string Path = FTop;
    for (int Level = 0; Level < FLevels; ++Level) {
        Path += Separator + FName;
        Folders.push_back(LongForm(Path));
    }
    // The deepest folder goes first, since a folder can be removed only once it is empty.
    for (auto Folder = Folders.rbegin(); Folder != Folders.rend(); ++Folder) {
        RemoveFiles(*Folder);
        RemoveDirectoryW(Folder->c_str());
    }
}

#else

namespace {

const char Separator = '/';
constexpr std::size_t NameLength = 200;
// With a PATH_MAX of 4096 this is 4096 / 201 + 1 = 21 levels, or 4221 characters.
constexpr int Levels = PATH_MAX / (NameLength + 1) + 1;

using Zandorvik::TOwnedDescriptor;

// Removes the files directly in Folder.
void RemoveFiles(int Folder)
{
    std::vector<std::string> Names;
    {
        // fdopendir takes over the descriptor it is given, and closing the stream closes it. A
        // duplicate keeps Folder open for the unlinkat calls.
        TOwnedDescriptor Reading(dup(Folder));
        const Zandorvik::TFolderStream Listing(fdopendir(Reading.Get()));
        if (!Listing.Valid())
            return;
        Reading.Release();
        // Names are gathered first and removed after the listing is closed, so unlinking does not
        // change a folder while readdir walks it.
        while (const dirent* Entry = readdir(Listing.Get()))
            if (Entry->d_type != DT_DIR)
                Names.push_back(Entry->d_name);
    }
    for (const std::string& Name : Names)
        unlinkat(Folder, Name.c_str(), 0);
}

} // namespace

TDeepTree::TDeepTree(const std::string& Top, const TBytes& Container)
    : FTop(Top), FName(NameLength, 'd'), FLevels(Levels)
{
    TOwnedDescriptor Folder(open(Top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string Path = Top;
    for (int Level = 0; Level < FLevels; ++Level) {
        // A negative descriptor means the openat of the level above failed.
        if (Folder.Get() < 0 || mkdirat(Folder.Get(), FName.c_str(), 0755) != 0)
            throw ESupportError("cannot make the deep folder " + Path + Separator + FName);
        // Each new folder is opened relative to its parent, which keeps every path one name long.
        Folder = TOwnedDescriptor(openat(Folder.Get(), FName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Path += Separator + FName;
    }
    FContainer = Path + Separator + "deep.imd";
    const TOwnedDescriptor File(openat(Folder.Get(), "deep.imd", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (File.Get() < 0 ||
        write(File.Get(), Container.data(), Container.size()) != static_cast<ssize_t>(Container.size()))
        throw ESupportError("cannot write the deep container");
}

TDeepTree::~TDeepTree()
{
    std::vector<TOwnedDescriptor> Folders;
    Folders.emplace_back(open(FTop.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Opening stops at the first level that cannot be opened, and that failed descriptor is
    // dropped below.
    for (int Level = 0; Level < FLevels && Folders.back().Get() >= 0; ++Level)
        Folders.emplace_back(openat(Folders.back().Get(), FName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Folders.back().Get() < 0)
        Folders.pop_back();
    // For each level, the bottom folder's files are removed and its descriptor is closed. The
    // folder is then removed by name through its parent. Top, the first descriptor, is never
    // removed.
    while (Folders.size() > 1) {
        RemoveFiles(Folders.back().Get());
        Folders.pop_back();
        unlinkat(Folders.back().Get(), FName.c_str(), AT_REMOVEDIR);
    }
}

#endif

std::string TDeepTree::First() const
{
    return FTop + Separator + FName;
}

} // namespace ZandorvikTest
