/*
 * Builds a GDI font from a description, choosing the face by DPI and scaling the height from 96
 * dots per inch. It throws when the name does not fit or creation fails.
 */
#include "Font.h"

#include "Dpi.h"
#include "Win32Error.h"

#include <stdexcept>

namespace Zandorvik::Toolkit {

TFont::TFont(const TFontDescription& Description, int Dpi)
{
    LOGFONTW Logical{};
    // At 96 dots per inch the named face stays even when a scalable one is given.
    const std::wstring& Name =
        Dpi != DesignDpi && !Description.ScalableName.empty() ? Description.ScalableName : Description.Name;
    // lfFaceName holds LF_FACESIZE characters including the NUL, which the zeroed structure
    // supplies after the copy.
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
    FHandle.Reset(CreateFontIndirectW(&Logical));
    if (!FHandle.Valid())
        ThrowLastError("CreateFontIndirectW");
}

} // namespace Zandorvik::Toolkit
