#include "RecordingBox.h"

namespace ZandorvikTest {

void TRecordingBox::Show(const std::string& ShownText, const std::string& ShownCaption,
                         Zandorvik::TMessageIcon ShownIcon)
{
    ++Shown;
    Text = ShownText;
    Caption = ShownCaption;
    Icon = ShownIcon;
}

} // namespace ZandorvikTest
