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

using TOpen = int (*)(const char*, int, ...);

// The mode that follows the flags of a call that may create a file.
mode_t ModeOf(int Flags, va_list Rest)
{
    return (Flags & O_CREAT) != 0 || (Flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(Rest, unsigned)) : 0;
}

} // namespace

extern "C" int open(const char* Path, int Flags, ...)
{
    va_list Rest;
    va_start(Rest, Flags);
    const mode_t Mode = ModeOf(Flags, Rest);
    va_end(Rest);
    WaitIfHeld(Path);
    static const TOpen Next = reinterpret_cast<TOpen>(::dlsym(RTLD_NEXT, "open"));
    return Next(Path, Flags, Mode);
}

// What a program built with 64-bit file offsets calls on a 32-bit system.
extern "C" int open64(const char* Path, int Flags, ...)
{
    va_list Rest;
    va_start(Rest, Flags);
    const mode_t Mode = ModeOf(Flags, Rest);
    va_end(Rest);
    WaitIfHeld(Path);
    static const TOpen Next = reinterpret_cast<TOpen>(::dlsym(RTLD_NEXT, "open64"));
    return Next(Path, Flags, Mode);
}
