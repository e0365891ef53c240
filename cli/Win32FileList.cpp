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

} // namespace

std::string ReadList(const std::string& Name)
{
    const bool Standard = Name == "-";
    const HANDLE Opened = Standard ? GetStdHandle(STD_INPUT_HANDLE)
                                   : CreateFileW(ReachablePath(Utf8ToWide(Name)).c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Opened == INVALID_HANDLE_VALUE || !Opened)
        Unreadable(Name, Opened ? GetLastError() : ERROR_INVALID_HANDLE);
    // Standard input stays open for whoever else reads it.
    const TOwnedHandle Owned(Standard ? INVALID_HANDLE_VALUE : Opened);
    std::string Text;
    char Buffer[65536];
    for (;;) {
        DWORD Read = 0;
        if (!ReadFile(Opened, Buffer, sizeof Buffer, &Read, nullptr)) {
            // The writing end of a pipe has closed: that is its end.
            const DWORD Error = GetLastError();
            if (Error == ERROR_BROKEN_PIPE)
                return Text;
            Unreadable(Name, Error);
        }
        if (Read == 0)
            return Text;
        Text.append(Buffer, Read);
    }
}

} // namespace Zandorvik
