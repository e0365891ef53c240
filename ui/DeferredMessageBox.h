// A message box that keeps what it was asked to show instead of showing it,
// for a rebuild on another thread: the window shows the box from its own
// thread once the run has ended.
#pragma once

#include "MessageBox.h"

#include <optional>
#include <string>

namespace Zandorvik {

struct TDeferredMessage {
    std::string Text;
    std::string Caption;
    TMessageIcon Icon = TMessageIcon::Information;
    std::string Detail;
};

class TDeferredMessageBox : public TMessageBox {
public:
    void Show(const std::string& Text, const std::string& Caption, TMessageIcon Icon,
              const std::string& Detail) override;

    // The last message asked for, if any.
    const std::optional<TDeferredMessage>& Message() const noexcept { return FMessage; }

private:
    std::optional<TDeferredMessage> FMessage;
};

} // namespace Zandorvik
