#include "OpenFiles.h"

namespace Zandorvik {

std::size_t OpenFileRoom()
{
    // Windows counts handles in millions; the C runtime's own limit does not
    // bind the files the program opens through Win32.
    return 1 << 16;
}

} // namespace Zandorvik
