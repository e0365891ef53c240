// A message box that remembers what it was asked to show, and shows nothing.
#pragma once

#include "MessageBox.h"

#include <string>

namespace ZandorvikTest {

class TRecordingBox : public Zandorvik::TMessageBox {
public:
    void Show(const std::string& ShownText, const std::string& ShownCaption, Zandorvik::TMessageIcon ShownIcon,
              const std::string& ShownDetail) override;

    // The last box shown, and how many were.
    int Shown = 0;
    std::string Text;
    std::string Caption;
    Zandorvik::TMessageIcon Icon = Zandorvik::TMessageIcon::Information;
    std::string Detail;
};

} // namespace ZandorvikTest
