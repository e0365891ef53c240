#include "FileList.h"

namespace Zandorvik {

namespace {

std::string ListName(const std::string& Name)
{
    return Name == "-" ? "the list on standard input" : "the list '" + Name + "'";
}

bool StartsWith(const std::string& Text, const char* Start)
{
    return Text.compare(0, std::char_traits<char>::length(Start), Start) == 0;
}

} // namespace

std::vector<std::string> ListedPaths(const std::string& Text, bool NullEnded, const std::string& Name)
{
    if (StartsWith(Text, "\xff\xfe") || StartsWith(Text, "\xfe\xff"))
        throw EListError(ListName(Name) + " is UTF-16; it must be UTF-8");
    std::size_t At = StartsWith(Text, "\xef\xbb\xbf") ? 3 : 0;
    // A path can hold no NUL byte: cut there, it would name another file.
    if (!NullEnded && Text.find('\0', At) != std::string::npos)
        throw EListError(
            ListName(Name) +
            " holds a NUL byte: a list whose paths end with NUL bytes, as find -print0 writes it, needs -0");
    std::vector<std::string> Paths;
    while (At < Text.size()) {
        std::size_t End = Text.find(NullEnded ? '\0' : '\n', At);
        if (End == std::string::npos)
            End = Text.size();
        std::string Path = Text.substr(At, End - At);
#ifdef _WIN32
        // Windows' own tools end their lines so; no Windows name holds a CR.
        if (!NullEnded && !Path.empty() && Path.back() == '\r')
            Path.pop_back();
#endif
        if (!Path.empty())
            Paths.push_back(std::move(Path));
        At = End + 1;
    }
    return Paths;
}

std::string UnreadableList(const std::string& Name, const std::string& Reason)
{
    return "cannot read " + ListName(Name) + ": " + Reason;
}

std::vector<std::string> AllPaths(const TCliOptions& Options)
{
    std::vector<std::string> Paths;
    std::size_t Taken = 0;
    for (const TPathList& List : Options.Lists) {
        Paths.insert(Paths.end(), Options.Paths.begin() + static_cast<std::ptrdiff_t>(Taken),
                     Options.Paths.begin() + static_cast<std::ptrdiff_t>(List.At));
        Taken = List.At;
        const std::vector<std::string> Listed = ListedPaths(ReadList(List.Name), Options.NullEnded, List.Name);
        Paths.insert(Paths.end(), Listed.begin(), Listed.end());
    }
    Paths.insert(Paths.end(), Options.Paths.begin() + static_cast<std::ptrdiff_t>(Taken), Options.Paths.end());
    return Paths;
}

} // namespace Zandorvik
