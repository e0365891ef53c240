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

TOpenDialog::TOpenDialog(TForm& Owner, const std::wstring& Filter) : FOwner(Owner), FFilters(Filter)
{
    std::replace(FFilters.begin(), FFilters.end(), L'|', L'\0');
    FFilters.append(2, L'\0');
}

bool TOpenDialog::Execute()
{
    std::vector<wchar_t> Buffer(NameCapacity, L'\0');
    std::copy_n(FName.begin(), std::min(FName.size(), NameCapacity - 1), Buffer.begin());

    OPENFILENAMEW Dialog{};
    Dialog.lStructSize = sizeof Dialog;
    Dialog.hwndOwner = FOwner.Handle();
    Dialog.lpstrFilter = FFilters.c_str();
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
    FName = Buffer.data();
    return true;
}

} // namespace Zandorvik::Toolkit
