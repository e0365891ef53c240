// Loaded into zandorvik-cli by the command-line tests (LD_PRELOAD): the
// program's opening of the one file that ZANDORVIK_TEST_HOLD_OPEN names
// waits until the test lets it go, by closing the writing end of the pipe
// whose reading end is the descriptor ZANDORVIK_TEST_HOLD_FD. So a test
// holds a batch up at the moment of its choosing, however fast the machine,
// and the program is the one users run. Nothing here is linked into it.
// Fortify's inline open would stand in the way of this one.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

void WaitIfHeld(const char* Path)
{
    const char* Held = std::getenv("ZANDORVIK_TEST_HOLD_OPEN");
    const char* Descriptor = std::getenv("ZANDORVIK_TEST_HOLD_FD");
    if (Path == nullptr || Held == nullptr || Descriptor == nullptr || std::strcmp(Path, Held) != 0)
        return;
    char Byte;
    while (::read(std::atoi(Descriptor), &Byte, 1) < 0 && errno == EINTR) {
    }
}

// The open of the C library (Next: its name) of Path, once it is let go.
int OpenOnceLetGo(const char* Next, const char* Path, int Flags, va_list Rest)
{
    // The mode follows the flags of a call that may create a file.
    const mode_t Mode =
        (Flags & O_CREAT) != 0 || (Flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(Rest, unsigned)) : 0;
    WaitIfHeld(Path);
    using TOpen = int (*)(const char*, int, ...);
    return reinterpret_cast<TOpen>(::dlsym(RTLD_NEXT, Next))(Path, Flags, Mode);
}

} // namespace

extern "C" int open(const char* Path, int Flags, ...)
{
    va_list Rest;
    va_start(Rest, Flags);
    const int Opened = OpenOnceLetGo("open", Path, Flags, Rest);
    va_end(Rest);
    return Opened;
}

// What a program built with 64-bit file offsets calls on a 32-bit system.
extern "C" int open64(const char* Path, int Flags, ...)
{
    va_list Rest;
    va_start(Rest, Flags);
    const int Opened = OpenOnceLetGo("open64", Path, Flags, Rest);
    va_end(Rest);
    return Opened;
}
