#include "Font.h"

#include "Dpi.h"
#include "Win32Error.h"

#include <stdexcept>
#include <utility>

namespace Zandorvik::Toolkit {

TFont::TFont(const TFontDescription& Description, int Dpi)
{
    LOGFONTW Logical{};
    const std::wstring& Name =
        Dpi != DesignDpi && !Description.ScalableName.empty() ? Description.ScalableName : Description.Name;
    if (Name.size() >= LF_FACESIZE)
        throw std::invalid_argument("Font face name too long");
    Name.copy(Logical.lfFaceName, Name.size());
    // Negative: the height of the characters, not of the cell around them.
    Logical.lfHeight = -ScaledFor(Description.PixelHeight, Dpi);
    Logical.lfWeight = FW_NORMAL;
    Logical.lfCharSet = Description.Charset;
    Logical.lfOutPrecision = OUT_DEFAULT_PRECIS;
    Logical.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    Logical.lfQuality = DEFAULT_QUALITY;
    Logical.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    FHandle = CreateFontIndirectW(&Logical);
    if (!FHandle)
        ThrowLastError("CreateFontIndirectW");
}

TFont::TFont(TFont&& Other) noexcept : FHandle(std::exchange(Other.FHandle, nullptr)) {}

TFont& TFont::operator=(TFont&& Other) noexcept
{
    if (this != &Other) {
        if (FHandle)
            DeleteObject(FHandle);
        FHandle = std::exchange(Other.FHandle, nullptr);
    }
    return *this;
}

TFont::~TFont()
{
    if (FHandle)
        DeleteObject(FHandle);
}

} // namespace Zandorvik::Toolkit
