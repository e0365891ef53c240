/*
 * Builds the exception text from the call's name and numeric code.
 */
#include "Win32Error.h"

#include <string>

#include <windows.h>

namespace Zandorvik::Toolkit {

EWin32Error::EWin32Error(const char* Call, unsigned long Code)
    : std::runtime_error(std::string(Call) + " failed with error " + std::to_string(Code)), FCode(Code)
{
}

void ThrowLastError(const char* Call)
{
    // The last error is read as an argument, before the exception is built.
    throw EWin32Error(Call, GetLastError());
}

} // namespace Zandorvik::Toolkit
