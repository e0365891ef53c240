/*
 * Each call overwrites every field with the latest box and bumps Shown, so earlier boxes are lost.
 */
#include "RecordingBox.h"

namespace ZandorvikTest {

void TRecordingBox::Show(const std::string& ShownText, const std::string& ShownCaption,
                         Zandorvik::TMessageIcon ShownIcon, const std::string& ShownDetail)
{
    ++Shown;
    Text = ShownText;
    Caption = ShownCaption;
    Icon = ShownIcon;
    Detail = ShownDetail;
}

} // namespace ZandorvikTest
