#include "CliOptions.h"

#include <algorithm>
#include <optional>

namespace Zandorvik {

namespace {

// A whole count, or none; counts past a million are refused as the nonsense
// they are.
std::optional<unsigned> Count(const std::string& Text)
{
    if (Text.empty() || Text.size() > 7 || Text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long Value = std::stoul(Text);
    if (Value > 1000000)
        return std::nullopt;
    return static_cast<unsigned>(Value);
}

bool IsNumber(const std::string& Text)
{
    return !Text.empty() && Text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsHelp(const std::string& Argument)
{
#ifdef _WIN32
    if (Argument == "/?")
        return true;
#endif
    return Argument == "--help" || Argument == "-h";
}

class TParser {
public:
    TParser(const std::vector<std::string>& Arguments, unsigned Processors)
        : FArguments(Arguments), FProcessors(Processors > 0 ? Processors : 1)
    {
    }

    TCliOptions Parse()
    {
        bool OptionsEnd = false;
        for (FAt = 0; FAt < FArguments.size() && !FDone; ++FAt) {
            const std::string& Argument = FArguments[FAt];
            if (OptionsEnd || Argument.size() < 2 || Argument[0] != '-') {
                if (!OptionsEnd && IsHelp(Argument))
                    Finish(TCliAction::Help);
                else
                    FOptions.Paths.push_back(Argument);
            } else if (Argument == "--") {
                OptionsEnd = true;
            } else if (Argument[1] == '-') {
                Long(Argument);
            } else {
                Bundle(Argument);
            }
        }
        if (FDone)
            return FOptions;
        // Reported only now, so that --help anywhere still helps.
        if (FUnknown)
            throw EUsageError("unknown option '" + *FUnknown + "'");
        if (FOptions.Json && FOptions.Action != TCliAction::List)
            throw EUsageError("--json goes with --list");
        if (FOptions.Paths.empty())
            throw EUsageError("no container named");
        return FOptions;
    }

private:
    void Long(const std::string& Argument)
    {
        if (Argument == "--help")
            Finish(TCliAction::Help);
        else if (Argument == "--version")
            Finish(TCliAction::Version);
        else if (Argument == "--recursive")
            FOptions.Recursive = true;
        else if (Argument == "--quiet")
            FOptions.Quiet = true;
        else if (Argument == "--verbose")
            FOptions.Verbose = true;
        else if (Argument == "--check")
            FOptions.Action = TCliAction::Check;
        else if (Argument == "--list")
            FOptions.Action = TCliAction::List;
        else if (Argument == "--json")
            FOptions.Json = true;
        else if (Argument == "--jobs")
            JobsFromNext("--jobs");
        else if (Argument.compare(0, 7, "--jobs=") == 0)
            SetJobs("--jobs", Argument.substr(7));
        else
            Unknown(Argument);
    }

    // One or more single-letter options after one "-".
    void Bundle(const std::string& Argument)
    {
        for (std::size_t Letter = 1; Letter < Argument.size() && !FDone; ++Letter) {
            switch (Argument[Letter]) {
            case 'h':
                Finish(TCliAction::Help);
                break;
            case 'V':
                Finish(TCliAction::Version);
                break;
            case 'r':
                FOptions.Recursive = true;
                break;
            case 'q':
                FOptions.Quiet = true;
                break;
            case 'v':
                FOptions.Verbose = true;
                break;
            case 't':
                FOptions.Action = TCliAction::Check;
                break;
            case 'l':
                FOptions.Action = TCliAction::List;
                break;
            case 'j':
                if (Letter + 1 < Argument.size())
                    SetJobs("-j", Argument.substr(Letter + 1));
                else
                    JobsFromNext("-j");
                return;
            default:
                Unknown("-" + Argument.substr(Letter, 1));
            }
        }
    }

    void JobsFromNext(const std::string& Option)
    {
        if (FAt + 1 < FArguments.size() && IsNumber(FArguments[FAt + 1]))
            SetJobs(Option, FArguments[++FAt]);
        else
            FOptions.Jobs = FProcessors;
    }

    void SetJobs(const std::string& Option, const std::string& Text)
    {
        const std::optional<unsigned> Value = Count(Text);
        if (!Value)
            throw EUsageError("invalid job count '" + Text + "' for " + Option);
        FOptions.Jobs = std::min(*Value == 0 ? FProcessors : *Value, MaxJobs(FProcessors));
    }

    void Unknown(const std::string& Option)
    {
        if (!FUnknown)
            FUnknown = Option;
    }

    void Finish(TCliAction Action)
    {
        FOptions.Action = Action;
        FDone = true;
    }

    const std::vector<std::string>& FArguments;
    const unsigned FProcessors;
    TCliOptions FOptions;
    std::optional<std::string> FUnknown;
    std::size_t FAt = 0;
    bool FDone = false;
};

} // namespace

unsigned MaxJobs(unsigned Processors)
{
    return std::max(2u, 2 * std::max(Processors, 1u));
}

TCliOptions ParseArguments(const std::vector<std::string>& Arguments, unsigned Processors)
{
    return TParser(Arguments, Processors).Parse();
}

} // namespace Zandorvik
