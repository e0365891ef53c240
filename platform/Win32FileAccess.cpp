// Files on Windows through the wide-character calls: the core's UTF-8 paths
// become UTF-16 here, so a name in any script reaches the file system as it is,
// whatever the system's ANSI code page. The sharing rules are the system's own:
// the container is shared for reading and writing, the .tbl with nobody.
#include "FileAccess.h"

#include "Failures.h"
#include "InterruptRegistry.h"
#include "Utf8.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace Zandorvik {

namespace {

// The system's text for an error, in the user's language; the failure's
// constructor trims the period and line break that end it.
std::string SystemText(DWORD Error)
{
    struct TLocalFree {
        void operator()(wchar_t* Text) const { LocalFree(Text); }
    };
    wchar_t* Raw = nullptr;
    const DWORD Length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Raw), 0, nullptr);
    const std::unique_ptr<wchar_t, TLocalFree> Text(Raw);
    if (Length == 0)
        return "System error " + std::to_string(Error);
    return WideToUtf8(std::wstring(Text.get(), Length));
}

// Callers loop on short transfers, so one call never needs more than this;
// it keeps every count inside a DWORD on either build.
constexpr std::size_t MaxTransfer = 1u << 30;

OVERLAPPED At(std::int64_t Offset)
{
    OVERLAPPED Position{};
    Position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(Offset));
    Position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(Offset) >> 32);
    return Position;
}

class TWin32File : public TFileHandle {
public:
    TWin32File() = default;
    ~TWin32File() override
    {
        if (FHandle != INVALID_HANDLE_VALUE)
            CloseHandle(FHandle);
    }

    // False, with the reason in GetLastError, when the system refuses.
    bool Open(const std::wstring& Path, DWORD Access, DWORD Share, DWORD Disposition,
              DWORD Attributes = FILE_ATTRIBUTE_NORMAL)
    {
        FHandle = CreateFileW(Path.c_str(), Access, Share, nullptr, Disposition, Attributes, nullptr);
        return FHandle != INVALID_HANDLE_VALUE;
    }

    // The offset travels in the OVERLAPPED block: one call per transfer, and
    // no shared file pointer to keep in step.
    std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) override
    {
        if (Offset < 0)
            return 0;
        OVERLAPPED Position = At(Offset);
        DWORD Got = 0;
        if (!ReadFile(FHandle, Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Got, &Position))
            return 0;
        return Got;
    }

    std::size_t WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count) override
    {
        if (Offset < 0)
            return 0;
        OVERLAPPED Position = At(Offset);
        DWORD Put = 0;
        if (!WriteFile(FHandle, Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Put, &Position))
            return 0;
        return Put;
    }

    std::int64_t Size() override
    {
        LARGE_INTEGER Length;
        return GetFileSizeEx(FHandle, &Length) ? Length.QuadPart : 0;
    }

    TFileIdentity Identity() override
    {
        BY_HANDLE_FILE_INFORMATION Info;
        if (!GetFileInformationByHandle(FHandle, &Info))
            return {};
        return {Info.dwVolumeSerialNumber, (std::uint64_t(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow};
    }

    // The path the system reached the file by, every link on the way
    // followed; empty where it cannot tell.
    std::wstring FinalPath()
    {
        std::vector<wchar_t> Path(MAX_PATH);
        for (;;) {
            const DWORD Length =
                GetFinalPathNameByHandleW(FHandle, Path.data(), static_cast<DWORD>(Path.size()), VOLUME_NAME_DOS);
            if (Length == 0)
                return {};
            if (Length < Path.size())
                return std::wstring(Path.data(), Length);
            Path.resize(Length);
        }
    }

    std::uint32_t Links()
    {
        BY_HANDLE_FILE_INFORMATION Info;
        return GetFileInformationByHandle(FHandle, &Info) ? Info.nNumberOfLinks : 1;
    }

    void Flush() override
    {
        if (!FlushFileBuffers(FHandle))
            throw EWriteError();
    }

    void SetSize(std::int64_t Length) override
    {
        FILE_END_OF_FILE_INFO End{};
        End.EndOfFile.QuadPart = Length;
        if (!SetFileInformationByHandle(FHandle, FileEndOfFileInfo, &End, sizeof End))
            throw EWriteError();
    }

    void Reserve(std::int64_t Length) override
    {
        // Room on the disk without a change of the file's length; a system
        // that cannot reserve it so leaves the check to the writes.
        FILE_ALLOCATION_INFO Room{};
        Room.AllocationSize.QuadPart = Length;
        if (Length > Size() && !SetFileInformationByHandle(FHandle, FileAllocationInfo, &Room, sizeof Room) &&
            GetLastError() == ERROR_DISK_FULL)
            throw EWriteError();
    }

    void Close() override
    {
        const HANDLE Closing = FHandle;
        FHandle = INVALID_HANDLE_VALUE;
        if (!CloseHandle(Closing))
            throw EWriteError();
    }

private:
    HANDLE FHandle = INVALID_HANDLE_VALUE;
};

// Empty when the system cannot make the path absolute.
std::wstring FullPath(const std::wstring& Path)
{
    std::vector<wchar_t> Full(MAX_PATH);
    // The call asks for more room when the path is longer; the loop also
    // covers a current directory that grows between two calls.
    for (;;) {
        const DWORD Length = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
        if (Length == 0)
            return {};
        if (Length < Full.size())
            return std::wstring(Full.data(), Length);
        Full.resize(Length);
    }
}

// Device names ("NUL", "COM1", "\\.\pipe\x") resolve into the device
// namespace, where the search can report a port or a pipe as if it were a file.
bool IsDevicePath(const std::wstring& Full)
{
    return Full.compare(0, 4, L"\\\\.\\") == 0;
}

template <class TFailure>
std::unique_ptr<TWin32File> OpenFile(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition)
{
    // The owner exists before the handle does, so no allocation can strand it.
    auto File = std::make_unique<TWin32File>();
    if (!File->Open(Utf8ToWide(Path), Access, Share, Disposition)) {
        const DWORD Error = GetLastError();
        throw TFailure(AbsolutePath(Path), SystemText(Error));
    }
    return File;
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
    const HANDLE Search = FindFirstFileW(Path.c_str(), &Found);
    if (Search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(Search);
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
    bool FileExists(const std::string& Path) override { return Zandorvik::FileExists(Path); }
    std::string AbsolutePath(const std::string& Path) override { return Zandorvik::AbsolutePath(Path); }
    std::unique_ptr<TFileHandle> OpenContainer(const std::string& Path) override { return OpenContainerFile(Path); }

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
            throw EFCreateError(Zandorvik::AbsolutePath(Path), SystemText(Error));
        return File;
    }

    void Keep(const std::string& TablePath) noexcept override { UnregisterScratch(TablePath); }

    void Replace(const std::string& ScratchPath, const std::string& TablePath) override
    {
        const std::wstring Scratch = Utf8ToWide(ScratchPath);
        if (!MoveFileExW(Scratch.c_str(), Utf8ToWide(TablePath).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD Error = GetLastError();
            throw EFCreateError(Zandorvik::AbsolutePath(TablePath), SystemText(Error));
        }
        UnregisterScratch(ScratchPath);
    }

    EFCreateError InUse(const std::string& Path) override
    {
        return EFCreateError(Zandorvik::AbsolutePath(Path), SystemText(ERROR_SHARING_VIOLATION));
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
};

} // namespace

bool FileExists(const std::string& Path)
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
    const HANDLE Search = FindFirstFileW(WidePath.c_str(), &Found);
    if (Search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(Search);
    return (Found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::string AbsolutePath(const std::string& Path)
{
    const std::wstring Full = FullPath(Utf8ToWide(Path));
    return Full.empty() ? Path : WideToUtf8(Full);
}

std::unique_ptr<TFileHandle> OpenContainerFile(const std::string& Path)
{
    return OpenFile<EFOpenError>(Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

TFileSystem& SystemFiles()
{
    static TWin32Files Files;
    return Files;
}

} // namespace Zandorvik
