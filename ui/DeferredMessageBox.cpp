#include "DeferredMessageBox.h"

namespace Zandorvik {

void TDeferredMessageBox::Show(const std::string& Text, const std::string& Caption, TMessageIcon Icon)
{
    FMessage = TDeferredMessage{Text, Caption, Icon};
}

} // namespace Zandorvik
