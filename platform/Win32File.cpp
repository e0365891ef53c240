#include "Win32File.h"

#include "Utf8.h"

#include <memory>
#include <vector>

namespace Zandorvik {

std::string SystemText(DWORD Error)
{
    struct TLocalFree {
        void operator()(wchar_t* Text) const { LocalFree(Text); }
    };
    wchar_t* Raw = nullptr;
    const DWORD Length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Raw), 0, nullptr);
    const std::unique_ptr<wchar_t, TLocalFree> Text(Raw);
    if (Length == 0)
        return "System error " + std::to_string(Error);
    return WideToUtf8(std::wstring(Text.get(), Length));
}

std::wstring FullPath(const std::wstring& Path)
{
    std::vector<wchar_t> Full(MAX_PATH);
    // The call asks for more room when the path is longer; the loop also
    // covers a current directory that grows between two calls.
    for (;;) {
        const DWORD Length = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
        if (Length == 0)
            return {};
        if (Length < Full.size())
            return std::wstring(Full.data(), Length);
        Full.resize(Length);
    }
}

} // namespace Zandorvik
