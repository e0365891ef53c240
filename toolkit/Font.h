// A font the program creates and owns; move-only, deleted with the object.
#pragma once

#include "Owned.h"

#include <string>

#include <windows.h>

namespace Zandorvik::Toolkit {

// What a font is made from: the face name, the character height in pixels
// at 96 dots per inch, and a GDI character set. A bitmap face comes in a few
// sizes only: ScalableName, when given, is a TrueType face of the same design
// that takes its place at every other DPI, so that the text still grows.
struct TFontDescription {
    std::wstring Name;
    int PixelHeight = 0;
    BYTE Charset = DEFAULT_CHARSET;
    std::wstring ScalableName;
};

struct TFontTraits {
    using TValue = HFONT;
    static TValue Empty() noexcept { return nullptr; }
    static bool Valid(TValue Value) noexcept { return Value != nullptr; }
    static void Close(TValue Value) noexcept { DeleteObject(Value); }
};

class TFont {
public:
    // No font: a control without one of its own uses its form's.
    TFont() = default;
    // The described font with its height scaled to Dpi.
    TFont(const TFontDescription& Description, int Dpi);

    HFONT Handle() const noexcept { return FHandle.Get(); }

private:
    TOwned<TFontTraits> FHandle;
};

} // namespace Zandorvik::Toolkit
