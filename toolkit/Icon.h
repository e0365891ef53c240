// An icon the program loads at a size of its choosing and owns; move-only,
// destroyed with the object.
#pragma once

#include <windows.h>

namespace Zandorvik::Toolkit {

class TIcon {
public:
    TIcon() = default;
    // The program's icon resource Name at Size by Size pixels, or the
    // system's application icon when the program has none.
    TIcon(const wchar_t* Name, int Size);
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;
    TIcon(TIcon&& Other) noexcept;
    TIcon& operator=(TIcon&& Other) noexcept;
    ~TIcon();

    HICON Handle() const noexcept { return FHandle; }

private:
    HICON FHandle = nullptr;
    // The system's shared icon is not ours to destroy.
    bool FOwned = false;
};

} // namespace Zandorvik::Toolkit
