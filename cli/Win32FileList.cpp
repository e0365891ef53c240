#include "FileList.h"

#include "Failures.h"
#include "Utf8.h"
#include "Win32File.h"
#include "Win32LongPath.h"

namespace Zandorvik {

namespace {

[[noreturn]] void Unreadable(const std::string& Name, DWORD Error)
{
    throw EListError(UnreadableList(Name, TrimErrorText(SystemText(Error))));
}

class THandleInput : public TListInput {
public:
    THandleInput(const std::string& Name, HANDLE Handle, TOwnedHandle Owned)
        : FName(Name), FHandle(Handle), FOwned(std::move(Owned))
    {
    }

    std::size_t Read(char* Buffer, std::size_t Size, bool Wait) override
    {
        // A pipe tells what is there to read; a file always has it.
        DWORD Waiting = 0;
        if (!Wait && GetFileType(FHandle) == FILE_TYPE_PIPE &&
            PeekNamedPipe(FHandle, nullptr, 0, nullptr, &Waiting, nullptr) && Waiting == 0)
            return NotYet;
        DWORD Read = 0;
        if (!ReadFile(FHandle, Buffer, static_cast<DWORD>(Size), &Read, nullptr)) {
            // The writing end of a pipe has closed: that is its end.
            const DWORD Error = GetLastError();
            if (Error == ERROR_BROKEN_PIPE)
                return 0;
            Unreadable(FName, Error);
        }
        return Read;
    }

private:
    const std::string FName;
    const HANDLE FHandle;
    // Standard input stays open for whoever else reads it.
    const TOwnedHandle FOwned;
};

} // namespace

std::unique_ptr<TListInput> OpenList(const std::string& Name)
{
    const bool Standard = Name == "-";
    const HANDLE Opened = Standard ? GetStdHandle(STD_INPUT_HANDLE)
                                   : CreateFileW(ReachablePath(Utf8ToWide(Name)).c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Opened == INVALID_HANDLE_VALUE || !Opened)
        Unreadable(Name, Opened ? GetLastError() : ERROR_INVALID_HANDLE);
    TOwnedHandle Owned(Standard ? INVALID_HANDLE_VALUE : Opened);
    return std::make_unique<THandleInput>(Name, Opened, std::move(Owned));
}

std::size_t LongestPath()
{
    // 32,767 UTF-16 units, each of at most three bytes of UTF-8.
    return 3 * 32767;
}

} // namespace Zandorvik
