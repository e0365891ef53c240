/*
 * Converts the path box's text to paths and back. Text made wholly of quoted paths splits into
 * those paths. Any other text is one path, with at most one surrounding pair of quotes removed.
 */
#include "PathInput.h"

#include <optional>

namespace Zandorvik {

namespace {

bool IsSeparator(wchar_t Character)
{
    return Character == L' ' || Character == L'\t' || Character == L'\r' || Character == L'\n';
}

// The paths of Text when all of it is a list of quoted paths.
std::optional<std::vector<std::wstring>> QuotedList(const std::wstring& Text)
{
    // Both ends must be quotes, so text such as "a" b is turned down at once.
    if (Text.empty() || Text.front() != L'"' || Text.back() != L'"')
        return std::nullopt;
    std::vector<std::wstring> Paths;
    std::size_t At = 0;
    while (At < Text.size()) {
        if (Text[At] != L'"')
            return std::nullopt;
        const std::size_t Closing = Text.find(L'"', At + 1);
        // An unclosed quote or an empty pair makes the whole text one path.
        if (Closing == std::wstring::npos || Closing == At + 1)
            return std::nullopt;
        Paths.push_back(Text.substr(At + 1, Closing - At - 1));
        At = Closing + 1;
        if (At == Text.size())
            break;
        // Quoted paths need whitespace between them; "a""b" is not a list.
        if (!IsSeparator(Text[At]))
            return std::nullopt;
        while (At < Text.size() && IsSeparator(Text[At]))
            ++At;
    }
    return Paths;
}

} // namespace

std::wstring PathFromInput(const std::wstring& Text)
{
    // For example, the text "" gives an empty path.
    if (Text.size() >= 2 && Text.front() == L'"' && Text.back() == L'"')
        return Text.substr(1, Text.size() - 2);
    return Text;
}

std::vector<std::wstring> PathsFromInput(const std::wstring& Text)
{
    if (std::optional<std::vector<std::wstring>> Paths = QuotedList(Text))
        return std::move(*Paths);
    return {PathFromInput(Text)};
}

std::wstring InputFromPaths(const std::vector<std::wstring>& Paths)
{
    // Two paths a and b give "a" "b".
    if (Paths.size() == 1)
        return Paths.front();
    std::wstring Text;
    for (const std::wstring& Path : Paths) {
        if (!Text.empty())
            Text += L' ';
        Text += L'"' + Path + L'"';
    }
    return Text;
}

} // namespace Zandorvik
