#include "FileList.h"

#include "Failures.h"
#include "PosixFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace Zandorvik {

namespace {

[[noreturn]] void Unreadable(const std::string& Name, int Error)
{
    throw EListError(UnreadableList(Name, TrimErrorText(SystemText(Error))));
}

} // namespace

std::string ReadList(const std::string& Name)
{
    // A pipe too, as "--files-from <(find ...)" gives it.
    const int Opened = Name == "-" ? STDIN_FILENO : ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
    if (Opened < 0)
        Unreadable(Name, errno);
    // Standard input stays open for whoever else reads it.
    const TOwnedDescriptor Owned(Name == "-" ? -1 : Opened);
    std::string Text;
    char Buffer[65536];
    for (;;) {
        const ssize_t Read = RetryInterrupted([&] { return ::read(Opened, Buffer, sizeof Buffer); });
        if (Read < 0)
            Unreadable(Name, errno);
        if (Read == 0)
            return Text;
        Text.append(Buffer, static_cast<std::size_t>(Read));
    }
}

} // namespace Zandorvik
