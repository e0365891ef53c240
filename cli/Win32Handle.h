// A Win32 handle of a file, closed when the object goes.
#pragma once

#include <windows.h>

namespace Zandorvik {

class TOwnedHandle {
public:
    // INVALID_HANDLE_VALUE owns nothing.
    explicit TOwnedHandle(HANDLE Handle) : FHandle(Handle) {}
    ~TOwnedHandle()
    {
        if (FHandle != INVALID_HANDLE_VALUE)
            CloseHandle(FHandle);
    }
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

} // namespace Zandorvik
