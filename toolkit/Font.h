// A font the program creates and owns; move-only, deleted with the object.
#pragma once

#include <string>

#include <windows.h>

namespace Zandorvik::Toolkit {

class TFont {
public:
    // No font: a control without one of its own uses its form's.
    TFont() = default;
    // Name is the face name; PixelHeight the character height at 96 dots
    // per inch, scaled to the screen; Charset a GDI character set.
    TFont(const std::wstring& Name, int PixelHeight, BYTE Charset);
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;
    TFont(TFont&& Other) noexcept;
    TFont& operator=(TFont&& Other) noexcept;
    ~TFont();

    HFONT Handle() const noexcept { return Font; }

private:
    HFONT Font = nullptr;
};

} // namespace Zandorvik::Toolkit
