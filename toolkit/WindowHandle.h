// Owns one window and destroys it with the object; move-only, so exactly one
// owner ever destroys it.
#pragma once

#include <windows.h>

namespace Zandorvik::Toolkit {

class TWindowHandle {
public:
    TWindowHandle() = default;
    explicit TWindowHandle(HWND Window) noexcept : Window(Window) {}
    TWindowHandle(const TWindowHandle&) = delete;
    TWindowHandle& operator=(const TWindowHandle&) = delete;
    TWindowHandle(TWindowHandle&& Other) noexcept : Window(Other.Release()) {}
    TWindowHandle& operator=(TWindowHandle&& Other) noexcept
    {
        if (this != &Other)
            Reset(Other.Release());
        return *this;
    }
    ~TWindowHandle() { Reset(); }

    HWND Get() const noexcept { return Window; }

    HWND Release() noexcept
    {
        const HWND Released = Window;
        Window = nullptr;
        return Released;
    }

    void Reset(HWND Replacement = nullptr) noexcept
    {
        if (Window)
            DestroyWindow(Window);
        Window = Replacement;
    }

private:
    HWND Window = nullptr;
};

} // namespace Zandorvik::Toolkit
