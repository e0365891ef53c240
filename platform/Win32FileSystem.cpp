// What a rebuild asks of the file system on Windows (the file object itself
// is Win32File.*), through the wide-character calls: the core's UTF-8 paths
// become UTF-16 here, so a name in any script reaches the file system as it is,
// whatever the system's ANSI code page. The sharing rules are the system's own:
// the container is shared for reading and writing, the .tbl with nobody.
#include "FileAccess.h"

#include "Failures.h"
#include "InterruptRegistry.h"
#include "Utf8.h"
#include "Win32File.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace Zandorvik {

namespace {

// Device names ("NUL", "COM1", "\\.\pipe\x") resolve into the device
// namespace, where the search can report a port or a pipe as if it were a file.
bool IsDevicePath(const std::wstring& Full)
{
    return Full.compare(0, 4, L"\\\\.\\") == 0;
}

bool RegularFileAt(const std::string& Path)
{
    // FindFirstFile reads the last part of the path as a pattern, in which
    // "<", ">" and '"' are wildcards too: a name holding one could match some
    // other file, and no file can be called by such a name. The long form
    // "\\?\C:\..." goes with them.
    static const char NotInNames[] = {'*', '?', '<', '>', '"', '\0'};
    if (Path.empty() || Path.find_first_of(NotInNames, 0, sizeof NotInNames) != std::string::npos)
        return false;
    // "name\" asks for a directory, never a file.
    if (Path.back() == '\\' || Path.back() == '/')
        return false;
    const std::wstring WidePath = Utf8ToWide(Path);
    if (IsDevicePath(FullPath(WidePath)))
        return false;
    WIN32_FIND_DATAW Found;
    if (!TFindHandle(FindFirstFileW(WidePath.c_str(), &Found)).Valid())
        return false;
    return (Found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::string Absolute(const std::string& Path)
{
    const std::wstring Full = FullPath(Utf8ToWide(Path));
    return Full.empty() ? Path : WideToUtf8(Full);
}

template <class TFailure>
std::unique_ptr<TWin32File> OpenFile(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition)
{
    // The owner exists before the handle does, so no allocation can strand it.
    auto File = std::make_unique<TWin32File>();
    if (!File->Open(Utf8ToWide(Path), Access, Share, Disposition)) {
        const DWORD Error = GetLastError();
        throw TFailure(Absolute(Path), SystemText(Error));
    }
    return File;
}

std::unique_ptr<TFileHandle> OpenShared(const std::string& Path)
{
    return OpenFile<EFOpenError>(Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

// A scratch file is opened shared for deletion alone, so that it can be
// renamed and removed while open, and no other run can open it meanwhile.
constexpr DWORD ScratchAccess = GENERIC_READ | GENERIC_WRITE | DELETE;

bool CreateNewScratch(TWin32File& File, const std::wstring& Path)
{
    return File.Open(Path, ScratchAccess, FILE_SHARE_DELETE, CREATE_NEW);
}

// True when a live run holds the file at Path: its handle refuses readers.
bool HeldByARun(const std::wstring& Path)
{
    TWin32File Reader;
    return !Reader.Open(Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS) &&
           GetLastError() == ERROR_SHARING_VIOLATION;
}

// Puts a new file of this run's own at Path in place of what stands there,
// without writing into it: a new file made beside it is renamed over the
// name, which replaces a link itself and never its target (a delete by the
// name would remove the target of a link under Wine). False, with nothing
// left behind, where the name cannot be replaced: a folder, or a file
// another program holds without delete sharing.
bool ReplaceLeftover(TWin32File& File, const std::string& Path)
{
    static std::atomic<unsigned> Made{0};
    const std::string Beside = Path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Made);
    const std::wstring WideBeside = Utf8ToWide(Beside);
    const std::wstring WidePath = Utf8ToWide(Path);
    // Each name is listed for the console's handler in the same step that
    // puts the file there.
    if (!MakeScratch(Beside, [&] { return CreateNewScratch(File, WideBeside); }))
        return false;
    bool Replaced = false;
    try {
        Replaced = MakeScratch(
            Path, [&] { return MoveFileExW(WideBeside.c_str(), WidePath.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; });
    } catch (...) {
        DeleteFileW(WideBeside.c_str());
        UnregisterScratch(Beside);
        throw;
    }
    if (!Replaced)
        DeleteFileW(WideBeside.c_str()); // this run's own new file
    UnregisterScratch(Beside);
    return Replaced;
}

// True when the file open at Path is not the one Path's own name stands
// for in its folder: the name is a link that leads elsewhere. Wine shows a
// Unix symbolic link as a plain file, not as a reparse point, but the path
// it reached the file by is the link's target.
bool ReachedThroughLink(TWin32File& File, const std::wstring& Path)
{
    WIN32_FIND_DATAW Found;
    if (!TFindHandle(FindFirstFileW(Path.c_str(), &Found)).Valid())
        return false;
    const std::wstring Full = FullPath(Path);
    const std::wstring::size_type Separator = Full.find_last_of(L"\\/");
    TWin32File Folder;
    if (Separator == std::wstring::npos ||
        !Folder.Open(Full.substr(0, Separator + 1), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS))
        return false;
    const std::wstring Reached = File.FinalPath();
    std::wstring Named = Folder.FinalPath();
    if (Reached.empty() || Named.empty())
        return false;
    if (Named.back() != L'\\')
        Named += L'\\';
    Named += Found.cFileName;
    return CompareStringOrdinal(Reached.c_str(), -1, Named.c_str(), -1, TRUE) != CSTR_EQUAL;
}

class TWin32Files : public TFileSystem {
public:
    bool FileExists(const std::string& Path) override { return RegularFileAt(Path); }
    std::string AbsolutePath(const std::string& Path) override { return Absolute(Path); }
    std::unique_ptr<TFileHandle> OpenForReading(const std::string& Path) override { return OpenShared(Path); }

    TScratchFile CreateScratch(const std::string& Path) override
    {
        PrepareInterrupts();
        TScratchFile Scratch;
        const std::wstring Wide = Utf8ToWide(Path);
        // Always a new file of this run's own, never one that stood there.
        auto File = std::make_unique<TWin32File>();
        DWORD Error = ERROR_SUCCESS;
        // Made and listed in one step, which the console's handler cannot
        // come between.
        if (MakeScratch(Path, [&] {
                if (CreateNewScratch(*File, Wide))
                    return true;
                Error = GetLastError();
                return false;
            })) {
            Scratch.File = std::move(File);
            return Scratch;
        }
        if (Error == ERROR_SHARING_VIOLATION || (Error == ERROR_FILE_EXISTS && HeldByARun(Wide))) {
            Scratch.HeldByAnotherRun = true;
            return Scratch;
        }
        if (Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS || Error == ERROR_ACCESS_DENIED) {
            auto Fresh = std::make_unique<TWin32File>();
            if (ReplaceLeftover(*Fresh, Path))
                Scratch.File = std::move(Fresh);
        }
        return Scratch; // without a file where the folder takes no new one
    }

    std::unique_ptr<TFileHandle> CreateTemporary() override
    {
        std::vector<wchar_t> Folder(MAX_PATH + 1);
        const DWORD Length = GetTempPathW(static_cast<DWORD>(Folder.size()), Folder.data());
        wchar_t Name[MAX_PATH];
        if (Length == 0 || Length >= Folder.size() || !GetTempFileNameW(Folder.data(), L"zvk", 0, Name)) {
            const DWORD Error = GetLastError();
            throw EFCreateError(WideToUtf8(Folder.data()), SystemText(Error));
        }
        auto File = std::make_unique<TWin32File>();
        if (!File->Open(Name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE)) {
            const DWORD Error = GetLastError();
            DeleteFileW(Name);
            throw EFCreateError(WideToUtf8(Name), SystemText(Error));
        }
        return File;
    }

    TExistingTable OpenTable(const std::string& Path, const TFileIdentity& Container) override
    {
        TExistingTable Old;
        const std::wstring Wide = Utf8ToWide(Path);
        const DWORD Attributes = GetFileAttributesW(Wide.c_str());
        if (Attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD Error = GetLastError();
            if (Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND)
                return Old;
        } else if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !(Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // A symbolic link is replaced, never written through; but not
            // when it leads to the container itself, which the run still reads.
            TWin32File Target;
            if (Target.Open(Wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING) &&
                Target.Identity() == Container)
                throw InUse(Path);
            return Old;
        }
        // As the create would open it: no sharing, so that an open game,
        // a directory or a read-only file fail as they always have.
        auto File = OpenFile<EFCreateError>(Path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
        if (File->Identity() == Container)
            throw InUse(Path);
        // A link the system did not show as one is replaced all the same.
        if (ReachedThroughLink(*File, Wide))
            return Old;
        Old.Links = File->Links();
        Old.File = std::move(File);
        return Old;
    }

    std::unique_ptr<TFileHandle> CreateTable(const std::string& Path) override
    {
        PrepareInterrupts();
        const std::wstring Wide = Utf8ToWide(Path);
        auto File = std::make_unique<TWin32File>();
        DWORD Error = ERROR_SUCCESS;
        // Listed for the console's handler until it is kept, as a scratch
        // file is: a new .tbl is no table until it is whole.
        if (!MakeScratch(Path, [&] {
                if (File->Open(Wide, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW))
                    return true;
                Error = GetLastError();
                return false;
            }))
            throw EFCreateError(Absolute(Path), SystemText(Error));
        return File;
    }

    void Keep(const std::string& TablePath) noexcept override { UnregisterScratch(TablePath); }

    void Replace(const std::string& ScratchPath, const std::string& TablePath) override
    {
        const std::wstring Scratch = Utf8ToWide(ScratchPath);
        if (!MoveFileExW(Scratch.c_str(), Utf8ToWide(TablePath).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD Error = GetLastError();
            throw EFCreateError(Absolute(TablePath), SystemText(Error));
        }
        UnregisterScratch(ScratchPath);
    }

    EFCreateError InUse(const std::string& Path) override
    {
        return EFCreateError(Absolute(Path), SystemText(ERROR_SHARING_VIOLATION));
    }

    void Remove(const std::string& ScratchPath) noexcept override
    {
        try {
            DeleteFileW(Utf8ToWide(ScratchPath).c_str());
        } catch (...) {
            // Nothing to remove by a name that cannot be spelt.
        }
        UnregisterScratch(ScratchPath);
    }

    void RemoveLeftover(const std::string& Path) noexcept override
    {
        try {
            const std::wstring Wide = Utf8ToWide(Path);
            if (GetFileAttributesW(Wide.c_str()) == INVALID_FILE_ATTRIBUTES || HeldByARun(Wide))
                return;
            // Replaced by a file of this run's own, which then goes: a delete
            // by the name alone could reach the target of a link.
            TWin32File Own;
            if (ReplaceLeftover(Own, Path))
                Remove(Path);
        } catch (...) {
            // Left where it stands.
        }
    }
};

} // namespace

TFileSystem& SystemFiles()
{
    static TWin32Files Files;
    return Files;
}

} // namespace Zandorvik
