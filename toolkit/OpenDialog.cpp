#include "OpenDialog.h"

#include "Form.h"
#include "Win32Error.h"

#include <algorithm>
#include <vector>

#include <commdlg.h>

namespace Zandorvik::Toolkit {

namespace {

// Room for the longest path the system takes.
const std::size_t NameCapacity = 32768;

} // namespace

TOpenDialog::TOpenDialog(TForm& Owner, const std::wstring& Filter) : Owner(Owner), Filters(Filter)
{
    std::replace(Filters.begin(), Filters.end(), L'|', L'\0');
    Filters.append(2, L'\0');
}

bool TOpenDialog::Execute()
{
    std::vector<wchar_t> Buffer(NameCapacity, L'\0');
    std::copy_n(Name.begin(), std::min(Name.size(), NameCapacity - 1), Buffer.begin());

    OPENFILENAMEW Dialog{};
    Dialog.lStructSize = sizeof Dialog;
    Dialog.hwndOwner = Owner.Handle();
    Dialog.lpstrFilter = Filters.c_str();
    Dialog.nFilterIndex = 1;
    Dialog.lpstrFile = Buffer.data();
    Dialog.nMaxFile = static_cast<DWORD>(Buffer.size());
    Dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    if (!GetOpenFileNameW(&Dialog)) {
        const DWORD Error = CommDlgExtendedError();
        if (Error != 0)
            throw EWin32Error("GetOpenFileNameW", Error);
        return false;
    }
    Name = Buffer.data();
    return true;
}

} // namespace Zandorvik::Toolkit
