// The one thing the rebuild needs from a user interface: a message box with
// one OK button and no owner window, shown until the user dismisses it.
#pragma once

#include <string>

namespace Zandorvik {

enum class TMessageIcon { Stop, Information };

class TMessageBox {
public:
    virtual ~TMessageBox() = default;
    virtual void Show(const std::string& Text, const std::string& Caption, TMessageIcon Icon) = 0;
};

} // namespace Zandorvik
