// The system's file-open dialog, modal over the form that owns it. The filter
// is written as "Description|Patterns" pairs, all joined by "|"; the first
// pair is selected. The read-only box is hidden and the dialog can be
// resized; the chosen name need not exist and gets no extension added. It
// opens with the last name accepted in it.
#pragma once

#include "Component.h"

#include <string>

namespace Zandorvik::Toolkit {

class TForm;

class TOpenDialog : public TComponent {
public:
    TOpenDialog(TForm& Owner, const std::wstring& Filter);

    // True when the user accepted a name, which FileName then holds in full.
    bool Execute();

    const std::wstring& FileName() const noexcept { return FName; }

private:
    TForm& FOwner;
    // Pairs separated by NULs, ended by two.
    std::wstring FFilters;
    std::wstring FName;
};

} // namespace Zandorvik::Toolkit
