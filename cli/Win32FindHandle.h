// A Win32 file search, closed when the object goes.
#pragma once

#include <windows.h>

namespace Zandorvik {

class TFindHandle {
public:
    explicit TFindHandle(HANDLE Handle) : FHandle(Handle) {}
    ~TFindHandle()
    {
        if (FHandle != INVALID_HANDLE_VALUE)
            FindClose(FHandle);
    }
    TFindHandle(const TFindHandle&) = delete;
    TFindHandle& operator=(const TFindHandle&) = delete;
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

} // namespace Zandorvik
