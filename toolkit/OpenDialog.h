// The system's file-open dialog, modal over the form that owns it, in which
// the user may pick several files. The filter is written as
// "Description|Patterns" pairs, all joined by "|"; the first pair is
// selected. The read-only box is hidden and the dialog can be resized; the
// chosen names need not exist and get no extension added. It opens with the
// name of the file last accepted in it.
#pragma once

#include "Component.h"

#include <string>
#include <vector>

namespace Zandorvik::Toolkit {

class TForm;

class TOpenDialog : public TComponent {
public:
    TOpenDialog(TForm& Owner, const std::wstring& Filter);

    // Opens in Folder, or where the system likes when it is empty. True when
    // the user accepted one name or more, which Files then holds in full.
    bool Execute(const std::wstring& Folder);

    // In the order the dialog gives them.
    const std::vector<std::wstring>& Files() const noexcept { return FFiles; }

private:
    TForm& FOwner;
    // Pairs separated by NULs, ended by two.
    std::wstring FFilters;
    std::vector<std::wstring> FFiles;
};

} // namespace Zandorvik::Toolkit
