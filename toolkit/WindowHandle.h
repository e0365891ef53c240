// Owns one window and destroys it with the object; move-only, so exactly one
// owner ever destroys it.
#pragma once

#include "Owned.h"

#include <windows.h>

namespace Zandorvik::Toolkit {

struct TWindowTraits {
    using TValue = HWND;
    static TValue Empty() noexcept { return nullptr; }
    static bool Valid(TValue Value) noexcept { return Value != nullptr; }
    static void Close(TValue Value) noexcept { DestroyWindow(Value); }
};
using TWindowHandle = TOwned<TWindowTraits>;

} // namespace Zandorvik::Toolkit
