#include "Font.h"

#include "Screen.h"
#include "Win32Error.h"

#include <stdexcept>
#include <utility>

namespace Zandorvik::Toolkit {

TFont::TFont(const std::wstring& Name, int PixelHeight, BYTE Charset)
{
    LOGFONTW Description{};
    if (Name.size() >= LF_FACESIZE)
        throw std::invalid_argument("Font face name too long");
    Name.copy(Description.lfFaceName, Name.size());
    // Negative: the height of the characters, not of the cell around them.
    Description.lfHeight = -Scaled(PixelHeight);
    Description.lfWeight = FW_NORMAL;
    Description.lfCharSet = Charset;
    Description.lfOutPrecision = OUT_DEFAULT_PRECIS;
    Description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    Description.lfQuality = DEFAULT_QUALITY;
    Description.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    Font = CreateFontIndirectW(&Description);
    if (!Font)
        ThrowLastError("CreateFontIndirectW");
}

TFont::TFont(TFont&& Other) noexcept : Font(std::exchange(Other.Font, nullptr)) {}

TFont& TFont::operator=(TFont&& Other) noexcept
{
    if (this != &Other) {
        if (Font)
            DeleteObject(Font);
        Font = std::exchange(Other.Font, nullptr);
    }
    return *this;
}

TFont::~TFont()
{
    if (Font)
        DeleteObject(Font);
}

} // namespace Zandorvik::Toolkit
