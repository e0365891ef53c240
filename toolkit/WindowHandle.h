// Owns one window and destroys it with the object; move-only, so exactly one
// owner ever destroys it.
#pragma once

#include <windows.h>

namespace Zandorvik::Toolkit {

class TWindowHandle {
public:
    TWindowHandle() = default;
    explicit TWindowHandle(HWND Window) noexcept : FWindow(Window) {}
    TWindowHandle(const TWindowHandle&) = delete;
    TWindowHandle& operator=(const TWindowHandle&) = delete;
    TWindowHandle(TWindowHandle&& Other) noexcept : FWindow(Other.Release()) {}
    TWindowHandle& operator=(TWindowHandle&& Other) noexcept
    {
        if (this != &Other)
            Reset(Other.Release());
        return *this;
    }
    ~TWindowHandle() { Reset(); }

    HWND Get() const noexcept { return FWindow; }

    HWND Release() noexcept
    {
        const HWND Released = FWindow;
        FWindow = nullptr;
        return Released;
    }

    void Reset(HWND Replacement = nullptr) noexcept
    {
        if (FWindow)
            DestroyWindow(FWindow);
        FWindow = Replacement;
    }

private:
    HWND FWindow = nullptr;
};

} // namespace Zandorvik::Toolkit
