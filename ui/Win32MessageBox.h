// The rebuild's message boxes as the system shows them: no owner window, so
// the main window stays usable while one is open.
#pragma once

#include "MessageBox.h"

namespace Zandorvik {

class TWin32MessageBox : public TMessageBox {
public:
    void Show(const std::string& Text, const std::string& Caption, TMessageIcon Icon,
              const std::string& Detail) override;
};

} // namespace Zandorvik
