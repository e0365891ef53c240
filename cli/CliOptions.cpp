#include "CliOptions.h"

#include <optional>

namespace Zandorvik {

namespace {

// A whole positive count, or none; "0" and counts past a million are refused
// as the nonsense they are.
std::optional<unsigned> Count(const std::string& Text)
{
    if (Text.empty() || Text.size() > 7 || Text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long Value = std::stoul(Text);
    if (Value == 0 || Value > 1000000)
        return std::nullopt;
    return static_cast<unsigned>(Value);
}

unsigned JobCount(const std::string& Option, const std::string& Text)
{
    const std::optional<unsigned> Value = Count(Text);
    if (!Value)
        throw EUsageError("invalid job count '" + Text + "' for " + Option);
    return *Value;
}

bool IsHelp(const std::string& Argument)
{
#ifdef _WIN32
    if (Argument == "/?")
        return true;
#endif
    return Argument == "--help" || Argument == "-h";
}

} // namespace

TCliOptions ParseArguments(const std::vector<std::string>& Arguments, unsigned Processors)
{
    TCliOptions Options;
    std::optional<std::string> Unknown;
    bool OptionsEnd = false;
    for (std::size_t I = 0; I < Arguments.size(); ++I) {
        const std::string& Argument = Arguments[I];
        if (OptionsEnd || Argument.size() < 2 || Argument[0] != '-') {
            if (!OptionsEnd && IsHelp(Argument)) {
                Options.Action = TCliAction::Help;
                return Options;
            }
            Options.Paths.push_back(Argument);
        } else if (Argument == "--") {
            OptionsEnd = true;
        } else if (IsHelp(Argument)) {
            Options.Action = TCliAction::Help;
            return Options;
        } else if (Argument == "--version") {
            Options.Action = TCliAction::Version;
            return Options;
        } else if (Argument == "-r" || Argument == "--recursive") {
            Options.Recursive = true;
        } else if (Argument == "-q" || Argument == "--quiet") {
            Options.Quiet = true;
        } else if (Argument == "--check") {
            Options.Action = TCliAction::Check;
        } else if (Argument == "-j" || Argument == "--jobs") {
            const bool CountFollows = I + 1 < Arguments.size() && !Arguments[I + 1].empty() &&
                                      Arguments[I + 1].find_first_not_of("0123456789") == std::string::npos;
            Options.Jobs = CountFollows ? JobCount(Argument, Arguments[++I]) : Processors;
        } else if (Argument.compare(0, 2, "-j") == 0) {
            Options.Jobs = JobCount("-j", Argument.substr(2));
        } else if (Argument.compare(0, 7, "--jobs=") == 0) {
            Options.Jobs = JobCount("--jobs", Argument.substr(7));
        } else if (!Unknown) {
            Unknown = Argument;
        }
    }
    // Reported only now, so that --help anywhere still helps.
    if (Unknown)
        throw EUsageError("unknown option '" + *Unknown + "'");
    if (Options.Paths.empty())
        throw EUsageError("no container named");
    if (Options.Jobs == 0)
        Options.Jobs = 1;
    return Options;
}

} // namespace Zandorvik
