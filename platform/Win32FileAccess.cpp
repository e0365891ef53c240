// Files on Windows through the wide-character calls: the core's UTF-8 paths
// become UTF-16 here, so a name in any script reaches the file system as it is,
// whatever the system's ANSI code page. The sharing rules are the system's own:
// the container is shared for reading and writing, the .tbl with nobody.
#include "FileAccess.h"

#include "Failures.h"
#include "Utf8.h"

#include <windows.h>

#include <algorithm>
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
    const DWORD Length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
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
        if (Handle != INVALID_HANDLE_VALUE)
            CloseHandle(Handle);
    }

    // False, with the reason in GetLastError, when the system refuses.
    bool Open(const std::wstring& Path, DWORD Access, DWORD Share, DWORD Disposition)
    {
        Handle = CreateFileW(Path.c_str(), Access, Share, nullptr, Disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        return Handle != INVALID_HANDLE_VALUE;
    }

    // The offset travels in the OVERLAPPED block: one call per transfer, and
    // no shared file pointer to keep in step.
    std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) override
    {
        if (Offset < 0)
            return 0;
        OVERLAPPED Position = At(Offset);
        DWORD Got = 0;
        if (!ReadFile(Handle, Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Got, &Position))
            return 0;
        return Got;
    }

    std::size_t WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count) override
    {
        if (Offset < 0)
            return 0;
        OVERLAPPED Position = At(Offset);
        DWORD Put = 0;
        if (!WriteFile(Handle, Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Put, &Position))
            return 0;
        return Put;
    }

    std::int64_t Size() override
    {
        LARGE_INTEGER Length;
        return GetFileSizeEx(Handle, &Length) ? Length.QuadPart : 0;
    }

    void Close() override
    {
        const HANDLE Closing = Handle;
        Handle = INVALID_HANDLE_VALUE;
        if (!CloseHandle(Closing))
            throw EWriteError();
    }

private:
    HANDLE Handle = INVALID_HANDLE_VALUE;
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
std::unique_ptr<TFileHandle> OpenFile(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition)
{
    // The owner exists before the handle does, so no allocation can strand it.
    auto File = std::make_unique<TWin32File>();
    if (!File->Open(Utf8ToWide(Path), Access, Share, Disposition)) {
        const DWORD Error = GetLastError();
        throw TFailure(AbsolutePath(Path), SystemText(Error));
    }
    return File;
}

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

std::unique_ptr<TFileHandle> CreateTableFile(const std::string& Path)
{
    // The system checks the sharing before it truncates, so a file that any
    // other opener holds, the open container included, is left as it was.
    return OpenFile<EFCreateError>(Path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
}

} // namespace Zandorvik
