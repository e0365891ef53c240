// The one thing the rebuild needs from a user interface: a message box with
// one OK button and no owner window, shown until the user dismisses it.
#pragma once

#include <string>

namespace Zandorvik {

enum class TMessageIcon { Stop, Information };

class TMessageBox {
public:
    virtual ~TMessageBox() = default;
    // Detail, when not empty, says why after the exact Text (BoxText).
    virtual void Show(const std::string& Text, const std::string& Caption, TMessageIcon Icon,
                      const std::string& Detail) = 0;
};

// The text of a box: the exact message, then after a blank line the detail
// that says where or why, when there is one. A line, such as the command
// line's, has the detail after a space instead.
inline std::string BoxText(const std::string& Message, const std::string& Detail)
{
    return Detail.empty() ? Message : Message + "\n\n" + Detail;
}

} // namespace Zandorvik
