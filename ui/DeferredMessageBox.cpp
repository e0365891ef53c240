/*
 * Show only records its arguments, replacing any earlier message, so the window can show the last
 * one later.
 */
#include "DeferredMessageBox.h"

namespace Zandorvik {

void TDeferredMessageBox::Show(const std::string& Text, const std::string& Caption, TMessageIcon Icon,
                               const std::string& Detail)
{
    FMessage = TDeferredMessage{Text, Caption, Icon, Detail};
}

} // namespace Zandorvik
