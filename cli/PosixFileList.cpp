#include "FileList.h"

#include "Failures.h"
#include "InterruptRegistry.h"
#include "PosixFile.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Zandorvik {

namespace {

[[noreturn]] void Unreadable(const std::string& Name, int Error)
{
    throw EListError(UnreadableList(Name, TrimErrorText(SystemText(Error))));
}

// A pipe too, as "--files-from <(find ...)" gives it.
class TDescriptorInput : public TListInput {
public:
    TDescriptorInput(const std::string& Name, int Descriptor, TOwnedDescriptor Owned)
        : FName(Name), FDescriptor(Descriptor), FOwned(std::move(Owned))
    {
    }

    std::size_t Read(char* Buffer, std::size_t Size, bool Wait) override
    {
        // Waits for the list or for an interrupt, whichever comes first; a
        // file is always ready. A list of nothing but empty entries ends so.
        if (CaughtInterrupt() != 0)
            return NotYet;
        pollfd Ready[2] = {{FDescriptor, POLLIN, 0}, {InterruptWakeDescriptor(), POLLIN, 0}};
        const int Count = RetryInterrupted([&] { return ::poll(Ready, Ready[1].fd >= 0 ? 2 : 1, Wait ? -1 : 0); });
        if (Count == 0 || (Count > 0 && Ready[0].revents == 0))
            return NotYet;
        const ssize_t Read = RetryInterrupted([&] { return ::read(FDescriptor, Buffer, Size); });
        if (Read < 0)
            Unreadable(FName, errno);
        return static_cast<std::size_t>(Read);
    }

private:
    const std::string FName;
    const int FDescriptor;
    // Standard input stays open for whoever else reads it.
    const TOwnedDescriptor FOwned;
};

} // namespace

std::unique_ptr<TListInput> OpenList(const std::string& Name)
{
    const bool Standard = Name == "-";
    const int Opened = Standard ? STDIN_FILENO : ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
    if (Opened < 0)
        Unreadable(Name, errno);
    TOwnedDescriptor Owned(Standard ? -1 : Opened);
    return std::make_unique<TDescriptorInput>(Name, Opened, std::move(Owned));
}

std::size_t LongestPath()
{
    // PATH_MAX counts the NUL byte at its end.
    return PATH_MAX - 1;
}

} // namespace Zandorvik
