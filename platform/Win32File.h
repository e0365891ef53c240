// An open file on Windows: a handle and the calls made on it, nothing of what
// a rebuild asks of the file system (Win32FileSystem.cpp); and what every
// Windows part of the program asks the same way: the owners of a handle and
// of a file search, the system's text for an error and its full form of a
// path.
#pragma once

#include "FileAccess.h"
#include "Owned.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace Zandorvik {

// A handle of a file, a process, a thread or a job. The calls that make one
// say "none" in two ways, INVALID_HANDLE_VALUE (CreateFileW) or null
// (OpenProcess, CreateJobObjectW): neither is owned.
struct TWin32HandleTraits {
    using TValue = HANDLE;
    static TValue Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool Valid(TValue Value) noexcept { return Value && Value != INVALID_HANDLE_VALUE; }
    static void Close(TValue Value) noexcept { CloseHandle(Value); }
};
using TOwnedHandle = TOwned<TWin32HandleTraits>;

// A search of FindFirstFileW, which FindClose ends.
struct TFindHandleTraits {
    using TValue = HANDLE;
    static TValue Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool Valid(TValue Value) noexcept { return Value != INVALID_HANDLE_VALUE; }
    static void Close(TValue Value) noexcept { FindClose(Value); }
};
using TFindHandle = TOwned<TFindHandleTraits>;

// The system's text for an error, in the user's language, as the system
// gives it: a failure's constructor trims the period and line break that end
// it, and any other caller that shows it trims it with TrimErrorText.
std::string SystemText(DWORD Error);

// Path made absolute by the system; empty when it cannot.
std::wstring FullPath(const std::wstring& Path);

// Callers loop on short transfers, so one call never needs more than this;
// it keeps every count inside a DWORD on either build.
inline constexpr std::size_t MaxTransfer = 1u << 30;

inline OVERLAPPED At(std::int64_t Offset)
{
    OVERLAPPED Position{};
    Position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(Offset));
    Position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(Offset) >> 32);
    return Position;
}

class TWin32File : public TFileHandle {
public:
    TWin32File() = default;

    // False, with the reason in GetLastError, when the system refuses.
    bool Open(const std::wstring& Path, DWORD Access, DWORD Share, DWORD Disposition,
              DWORD Attributes = FILE_ATTRIBUTE_NORMAL)
    {
        FHandle.Reset(CreateFileW(Path.c_str(), Access, Share, nullptr, Disposition, Attributes, nullptr));
        return FHandle.Valid();
    }

    // The offset travels in the OVERLAPPED block: one call per transfer, and
    // no shared file pointer to keep in step.
    std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) override
    {
        if (Offset < 0)
            return 0;
        OVERLAPPED Position = At(Offset);
        DWORD Got = 0;
        if (!ReadFile(FHandle.Get(), Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Got, &Position))
            return 0;
        return Got;
    }

    std::size_t WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count) override
    {
        if (Offset < 0)
            return 0;
        OVERLAPPED Position = At(Offset);
        DWORD Put = 0;
        if (!WriteFile(FHandle.Get(), Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Put, &Position))
            return 0;
        return Put;
    }

    std::int64_t Size() override
    {
        LARGE_INTEGER Length;
        return GetFileSizeEx(FHandle.Get(), &Length) ? Length.QuadPart : 0;
    }

    TFileIdentity Identity() override
    {
        BY_HANDLE_FILE_INFORMATION Info;
        if (!GetFileInformationByHandle(FHandle.Get(), &Info))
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
                GetFinalPathNameByHandleW(FHandle.Get(), Path.data(), static_cast<DWORD>(Path.size()), VOLUME_NAME_DOS);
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
        return GetFileInformationByHandle(FHandle.Get(), &Info) ? Info.nNumberOfLinks : 1;
    }

    void Flush() override
    {
        if (!FlushFileBuffers(FHandle.Get()))
            throw EWriteError();
    }

    void SetSize(std::int64_t Length) override
    {
        FILE_END_OF_FILE_INFO End{};
        End.EndOfFile.QuadPart = Length;
        if (!SetFileInformationByHandle(FHandle.Get(), FileEndOfFileInfo, &End, sizeof End))
            throw EWriteError();
    }

    void Reserve(std::int64_t Length) override
    {
        // Room on the disk without a change of the file's length; a system
        // that cannot reserve it so leaves the check to the writes.
        FILE_ALLOCATION_INFO Room{};
        Room.AllocationSize.QuadPart = Length;
        if (Length > Size() && !SetFileInformationByHandle(FHandle.Get(), FileAllocationInfo, &Room, sizeof Room) &&
            GetLastError() == ERROR_DISK_FULL)
            throw EWriteError();
    }

    void Close() override
    {
        if (!CloseHandle(FHandle.Release()))
            throw EWriteError();
    }

private:
    TOwnedHandle FHandle;
};

} // namespace Zandorvik
