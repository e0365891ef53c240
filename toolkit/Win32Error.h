// A call of the system that the toolkit cannot do without has failed.
#pragma once

#include <stdexcept>

namespace Zandorvik::Toolkit {

class EWin32Error : public std::runtime_error {
public:
    // Call names the function; Code is the error it left (GetLastError or
    // CommDlgExtendedError).
    EWin32Error(const char* Call, unsigned long Code);

    unsigned long Code() const noexcept { return FCode; }

private:
    unsigned long FCode;
};

// Throws EWin32Error for Call with the calling thread's last error.
[[noreturn]] void ThrowLastError(const char* Call);

} // namespace Zandorvik::Toolkit
