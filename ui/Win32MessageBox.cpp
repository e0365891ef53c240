#include "Win32MessageBox.h"

#include "Utf8.h"

#include <windows.h>

namespace Zandorvik {

void TWin32MessageBox::Show(const std::string& Text, const std::string& Caption, TMessageIcon Icon,
                            const std::string& Detail)
{
    const UINT IconStyle = Icon == TMessageIcon::Stop ? MB_ICONSTOP : MB_ICONINFORMATION;
    // The box has one button and only informs: what it returns decides nothing.
    MessageBoxW(nullptr, Utf8ToWide(BoxText(Text, Detail)).c_str(), Utf8ToWide(Caption).c_str(), MB_OK | IconStyle);
}

} // namespace Zandorvik
