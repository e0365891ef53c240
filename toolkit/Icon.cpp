/*
 * Loads the program's icon at an exact size and destroys it with the object; the shared system
 * icon it falls back to is marked as not owned and is never destroyed.
 */
#include "Icon.h"

#include <utility>

namespace Zandorvik::Toolkit {

TIcon::TIcon(const wchar_t* Name, int Size)
{
    FHandle = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), Name, IMAGE_ICON, Size, Size, 0));
    FOwned = FHandle != nullptr;
    if (!FHandle)
        FHandle = LoadIconW(nullptr, IDI_APPLICATION);
}

TIcon::TIcon(TIcon&& Other) noexcept
    : FHandle(std::exchange(Other.FHandle, nullptr)), FOwned(std::exchange(Other.FOwned, false))
{
}

TIcon& TIcon::operator=(TIcon&& Other) noexcept
{
    // Guards against a self-move, which would destroy the icon being kept.
    if (this != &Other) {
        if (FOwned)
            DestroyIcon(FHandle);
        FHandle = std::exchange(Other.FHandle, nullptr);
        FOwned = std::exchange(Other.FOwned, false);
    }
    return *this;
}

TIcon::~TIcon()
{
    if (FOwned)
        DestroyIcon(FHandle);
}

} // namespace Zandorvik::Toolkit
