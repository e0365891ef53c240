#include "OpenDialog.h"

#include "Form.h"
#include "Win32Error.h"

#include <algorithm>
#include <cwchar>

#include <commdlg.h>

namespace Zandorvik::Toolkit {

namespace {

// Room for the longest path the system takes, or for many names picked at once.
const std::size_t NameCapacity = 32768;

// The file's name without its folder.
std::wstring NameOf(const std::wstring& Path)
{
    const std::wstring::size_type Separator = Path.find_last_of(L"\\/");
    return Separator == std::wstring::npos ? Path : Path.substr(Separator + 1);
}

// The dialog's answer: one full path; or, where a NUL ends the folder
// before the first name, the folder and then each name picked, every part
// ended by a NUL, the last by two. After one full path the buffer may still
// hold the rest of the name the dialog opened with, so the offset of the
// first name tells the two apart.
std::vector<std::wstring> PickedFiles(const std::vector<wchar_t>& Buffer, std::size_t FirstName)
{
    if (FirstName == 0 || Buffer[FirstName - 1] != L'\0')
        return {Buffer.data()};
    std::wstring Folder(Buffer.data());
    if (!Folder.empty() && Folder.back() != L'\\')
        Folder += L'\\';
    std::vector<std::wstring> Files;
    for (const wchar_t* Name = Buffer.data() + FirstName; *Name; Name += std::wcslen(Name) + 1)
        Files.push_back(Folder + Name);
    return Files;
}

} // namespace

TOpenDialog::TOpenDialog(TForm& Owner, const std::wstring& Filter) : FOwner(Owner), FFilters(Filter)
{
    std::replace(FFilters.begin(), FFilters.end(), L'|', L'\0');
    FFilters.append(2, L'\0');
}

bool TOpenDialog::Execute(const std::wstring& Folder)
{
    // The name alone, so that the dialog opens in Folder rather than in the
    // folder the name was picked from.
    const std::wstring Remembered = FFiles.empty() ? std::wstring() : NameOf(FFiles.front());
    std::vector<wchar_t> Buffer(NameCapacity, L'\0');
    std::copy_n(Remembered.begin(), std::min(Remembered.size(), NameCapacity - 1), Buffer.begin());

    OPENFILENAMEW Dialog{};
    Dialog.lStructSize = sizeof Dialog;
    Dialog.hwndOwner = FOwner.Handle();
    Dialog.lpstrFilter = FFilters.c_str();
    Dialog.nFilterIndex = 1;
    Dialog.lpstrFile = Buffer.data();
    // Two NULs must fit after the last name.
    Dialog.nMaxFile = static_cast<DWORD>(Buffer.size() - 1);
    Dialog.lpstrInitialDir = Folder.empty() ? nullptr : Folder.c_str();
    Dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    if (!GetOpenFileNameW(&Dialog)) {
        const DWORD Error = CommDlgExtendedError();
        if (Error != 0)
            throw EWin32Error("GetOpenFileNameW", Error);
        return false;
    }
    FFiles = PickedFiles(Buffer, Dialog.nFileOffset);
    return true;
}

} // namespace Zandorvik::Toolkit
