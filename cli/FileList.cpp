#include "FileList.h"

#include <algorithm>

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

// What is read from a list at a time.
constexpr std::size_t PieceSize = 64 << 10;

// A whole list already in memory.
class TTextInput : public TListInput {
public:
    explicit TTextInput(const std::string& Text) : FText(Text) {}
    std::size_t Read(char* Buffer, std::size_t Size, bool) override
    {
        const std::size_t Count = std::min(Size, FText.size() - FAt);
        FText.copy(Buffer, Count, FAt);
        FAt += Count;
        return Count;
    }

private:
    const std::string& FText;
    std::size_t FAt = 0;
};

} // namespace

TListReader::TListReader(std::unique_ptr<TListInput> Input, bool NullEnded, const std::string& Name)
    : FInput(std::move(Input)), FNullEnded(NullEnded), FName(Name)
{
    // Enough of it to tell a byte-order mark.
    while (!FEnded && FBuffer.size() < 3)
        Fill(true);
}

bool TListReader::Fill(bool Wait)
{
    if (FEnded)
        return false;
    // What was taken goes; what is left is the start of a path.
    FBuffer.erase(0, FAt);
    FAt = 0;
    const std::size_t Before = FBuffer.size();
    FBuffer.resize(Before + PieceSize);
    std::size_t Read = 0;
    try {
        Read = FInput->Read(&FBuffer[Before], PieceSize, Wait);
    } catch (...) {
        FBuffer.resize(Before);
        throw;
    }
    if (Read == TListInput::NotYet)
        Read = 0;
    else if (Read == 0)
        FEnded = true;
    FBuffer.resize(Before + Read);
    Examine(Before);
    return Read > 0;
}

void TListReader::Examine(std::size_t From)
{
    if (!FExamined && (FBuffer.size() >= 3 || FEnded)) {
        FExamined = true;
        if (StartsWith(FBuffer, "\xff\xfe") || StartsWith(FBuffer, "\xfe\xff"))
            throw EListError(ListName(FName) + " is UTF-16; it must be UTF-8");
        if (StartsWith(FBuffer, "\xef\xbb\xbf"))
            FAt = 3;
        From = FAt;
    }
    // A path can hold no NUL byte: cut there, it would name another file.
    if (!FNullEnded && FBuffer.find('\0', From) != std::string::npos)
        throw EListError(
            ListName(FName) +
            " holds a NUL byte: a list whose paths end with NUL bytes, as find -print0 writes it, needs -0");
}

std::optional<std::string> TListReader::Next(bool Wait)
{
    const char End = FNullEnded ? '\0' : '\n';
    for (;;) {
        const std::size_t Found = FBuffer.find(End, FAt);
        // Refused before more of it is read: a list of one endless line
        // (--files-from /dev/zero -0 has none) takes no more memory.
        if ((Found == std::string::npos ? FBuffer.size() : Found) - FAt > LongestPath())
            throw EListError(ListName(FName) + " has a path longer than any path can be (more than " +
                             std::to_string(LongestPath()) + " bytes), in its " + (FNullEnded ? "entry " : "line ") +
                             std::to_string(FLine));
        if (Found == std::string::npos && !FEnded) {
            if (!Fill(Wait) && !FEnded)
                return std::nullopt;
            continue;
        }
        if (FAt == FBuffer.size())
            return std::nullopt;
        const std::size_t Stop = Found == std::string::npos ? FBuffer.size() : Found;
        std::string Path = FBuffer.substr(FAt, Stop - FAt);
        FAt = Found == std::string::npos ? Stop : Stop + 1;
        ++FLine;
#ifdef _WIN32
        // Windows' own tools end their lines so; no Windows name holds a CR.
        if (!FNullEnded && !Path.empty() && Path.back() == '\r')
            Path.pop_back();
#endif
        if (!Path.empty())
            return Path;
    }
}

std::vector<std::string> ListedPaths(const std::string& Text, bool NullEnded, const std::string& Name)
{
    TListReader Reader(std::make_unique<TTextInput>(Text), NullEnded, Name);
    std::vector<std::string> Paths;
    while (std::optional<std::string> Path = Reader.Next(true))
        Paths.push_back(std::move(*Path));
    return Paths;
}

std::string UnreadableList(const std::string& Name, const std::string& Reason)
{
    return "cannot read " + ListName(Name) + ": " + Reason;
}

TPathSource::TPathSource(const TCliOptions& Options) : FOptions(Options)
{
    FLists.reserve(Options.Lists.size());
    for (const TPathList& List : Options.Lists)
        FLists.emplace_back(OpenList(List.Name), Options.NullEnded, List.Name);
}

bool TPathSource::Ended() const
{
    for (std::size_t List = FList; List < FLists.size(); ++List)
        if (!FLists[List].Ended())
            return false;
    return FPath == FOptions.Paths.size();
}

std::vector<std::string> TPathSource::Next(std::size_t MostPaths, std::size_t MostBytes)
{
    std::vector<std::string> Paths;
    std::size_t Bytes = 0;
    const auto Room = [&] { return Paths.size() < MostPaths && Bytes < MostBytes; };
    while (Room()) {
        // The command line's paths up to the next list's place.
        const std::size_t Upto = FList < FLists.size() ? FOptions.Lists[FList].At : FOptions.Paths.size();
        if (FPath < Upto) {
            Bytes += FOptions.Paths[FPath].size();
            Paths.push_back(FOptions.Paths[FPath++]);
            continue;
        }
        if (FList == FLists.size())
            break;
        // Waits only for a first path: those had go to work meanwhile.
        std::optional<std::string> Path = FLists[FList].Next(Paths.empty());
        if (Path) {
            Bytes += Path->size();
            Paths.push_back(std::move(*Path));
        } else if (FLists[FList].Ended()) {
            ++FList;
        } else {
            break;
        }
    }
    return Paths;
}

} // namespace Zandorvik
