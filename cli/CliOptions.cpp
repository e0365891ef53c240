#include "CliOptions.h"

#include <algorithm>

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

// "/?" asks for help on Windows, as the system's own programs take it.
bool IsWindowsHelp(const std::string& Argument)
{
#ifdef _WIN32
    return Argument == "/?";
#else
    (void)Argument;
    return false;
#endif
}

// What the options read so far ask for.
struct TReading {
    TCliOptions Options;
    // At least 1, so that "one per processor" is a count.
    unsigned Processors;
    // Help or version: nothing after it matters.
    bool Done = false;
    // The first thing wrong, told only once the reading is over, so that
    // --help anywhere still helps.
    std::optional<std::string> Error;
    std::optional<std::string> JobsWarning;
    // The options of the two actions that write nothing, and -0, as given.
    std::string Check;
    std::string List;
    std::string Null;

    void Fail(const std::string& Message)
    {
        if (!Error)
            Error = Message;
    }
};

// One use of an option: as the user named it ("-j", "--jobs", for
// messages), and its value, if it has one.
struct TUse {
    const std::string& Option;
    const std::optional<std::string>& Value;
};

// How an option takes a value.
enum class TTakes {
    Nothing,
    // Always: after "=", the rest of its bundle, or else the next argument,
    // whatever it is.
    Value,
    // Maybe: after "=", the rest of its bundle, or else the next argument
    // when it is a number.
    Count,
};

struct TOption {
    const char* Long; // after "--"
    char Short;       // 0 for none
    TTakes Takes;
    void (*Apply)(TReading& Reading, const TUse& Use);
};

template <bool TCliOptions::*Flag>
void Set(TReading& Reading, const TUse&)
{
    Reading.Options.*Flag = true;
}

template <TCliAction Action, std::string TReading::*Given>
void Act(TReading& Reading, const TUse& Use)
{
    Reading.Options.Action = Action;
    Reading.*Given = Use.Option;
}

void SetNull(TReading& Reading, const TUse& Use)
{
    Reading.Options.NullEnded = true;
    Reading.Null = Use.Option;
}

template <TCliAction Action>
void Finish(TReading& Reading, const TUse&)
{
    Reading.Options.Action = Action;
    Reading.Done = true;
}

template <bool Shown>
void ShowProgress(TReading& Reading, const TUse&)
{
    Reading.Options.Progress = Shown;
}

template <bool Repeated>
void Repeat(TReading& Reading, const TUse&)
{
    Reading.Options.Repeat = Repeated;
}

void AddList(TReading& Reading, const TUse& Use)
{
    Reading.Options.Lists.push_back({*Use.Value, Reading.Options.Paths.size()});
}

void SetJobs(TReading& Reading, const TUse& Use)
{
    if (!Use.Value) {
        Reading.Options.Jobs = Reading.Processors;
        return;
    }
    const std::optional<unsigned> Value = Count(*Use.Value);
    if (!Value) {
        Reading.Fail("invalid job count '" + *Use.Value + "' for " + Use.Option);
        return;
    }
    const unsigned Wanted = *Value == 0 ? Reading.Processors : *Value;
    const unsigned Most = MaxJobs(Reading.Processors);
    Reading.JobsWarning.reset();
    if (Wanted > Most)
        Reading.JobsWarning = Use.Option + " " + std::to_string(Wanted) + " is more than twice the processors; " +
                              std::to_string(Most) + " jobs run";
    Reading.Options.Jobs = std::min(Wanted, Most);
}

// Every option, in the order an ambiguous prefix lists them.
const TOption Options[] = {
    {"check", 't', TTakes::Nothing, Act<TCliAction::Check, &TReading::Check>},
    {"files-from", 0, TTakes::Value, AddList},
    {"help", 'h', TTakes::Nothing, Finish<TCliAction::Help>},
    {"jobs", 'j', TTakes::Count, SetJobs},
    {"json", 0, TTakes::Nothing, Set<&TCliOptions::Json>},
    {"list", 'l', TTakes::Nothing, Act<TCliAction::List, &TReading::List>},
    {"no-progress", 0, TTakes::Nothing, ShowProgress<false>},
    {"no-repeat", 0, TTakes::Nothing, Repeat<false>},
    {"null", '0', TTakes::Nothing, SetNull},
    {"progress", 0, TTakes::Nothing, ShowProgress<true>},
    {"quiet", 'q', TTakes::Nothing, Set<&TCliOptions::Quiet>},
    {"recursive", 'r', TTakes::Nothing, Set<&TCliOptions::Recursive>},
    {"repeat", 0, TTakes::Nothing, Repeat<true>},
    {"verbose", 'v', TTakes::Nothing, Set<&TCliOptions::Verbose>},
    {"version", 'V', TTakes::Nothing, Finish<TCliAction::Version>},
};

class TParser {
public:
    TParser(const std::vector<std::string>& Arguments, unsigned Processors)
        : FArguments(Arguments), FReading{{}, Processors > 0 ? Processors : 1, false, {}, {}, {}, {}, {}}
    {
        FReading.Options.Processors = FReading.Processors;
    }

    TCliOptions Parse()
    {
        bool OptionsEnd = false;
        for (FAt = 0; FAt < FArguments.size() && !FReading.Done; ++FAt) {
            const std::string& Argument = FArguments[FAt];
            if (OptionsEnd || Argument.size() < 2 || Argument[0] != '-') {
                if (!OptionsEnd && IsWindowsHelp(Argument))
                    Finish<TCliAction::Help>(FReading, {Argument, {}});
                else
                    FReading.Options.Paths.push_back(Argument);
            } else if (Argument == "--") {
                OptionsEnd = true;
            } else if (Argument[1] == '-') {
                Long(Argument);
            } else {
                Bundle(Argument);
            }
        }
        TCliOptions& Parsed = FReading.Options;
        if (FReading.Done)
            return Parsed;
        if (FReading.Error)
            throw EUsageError(*FReading.Error);
        // Neither of the two last given may stand in for the other.
        if (!FReading.Check.empty() && !FReading.List.empty())
            throw EUsageError(FReading.List + " and " + FReading.Check +
                              " cannot go together: one lists the entries, the other checks the tables");
        if (Parsed.Json && Parsed.Action != TCliAction::List)
            throw EUsageError("--json goes with --list");
        if (!FReading.Null.empty() && Parsed.Lists.empty())
            throw EUsageError(FReading.Null + " goes with --files-from: it says how the list's paths end");
        if (Parsed.Paths.empty() && Parsed.Lists.empty())
            throw EUsageError("no container or folder given");
        if (FReading.JobsWarning)
            Parsed.Warnings.push_back(*FReading.JobsWarning);
        return Parsed;
    }

private:
    // "--NAME" or "--NAME=VALUE", NAME an option's name or a prefix of one
    // name alone.
    void Long(const std::string& Argument)
    {
        const std::size_t Equals = Argument.find('=');
        const std::string Name = Argument.substr(2, Equals == std::string::npos ? std::string::npos : Equals - 2);
        std::optional<std::string> Value;
        if (Equals != std::string::npos)
            Value = Argument.substr(Equals + 1);
        const TOption* Option = Named(Name, Argument);
        if (!Option)
            return;
        const std::string Shown = std::string("--") + Option->Long;
        if (Option->Takes == TTakes::Nothing && Value) {
            FReading.Fail("option '" + Shown + "' doesn't allow an argument");
            return;
        }
        if (!Value && !Next(*Option, Shown, Value))
            return;
        Option->Apply(FReading, {Shown, Value});
    }

    // One or more single-letter options after one "-"; one that takes a
    // value takes the rest of the bundle.
    void Bundle(const std::string& Argument)
    {
        for (std::size_t Letter = 1; Letter < Argument.size() && !FReading.Done; ++Letter) {
            const std::string Shown = "-" + Argument.substr(Letter, 1);
            const auto Found = std::find_if(std::begin(Options), std::end(Options), [&](const TOption& Option) {
                return Option.Short != 0 && Option.Short == Argument[Letter];
            });
            if (Found == std::end(Options)) {
                FReading.Fail("unknown option '" + Shown + "'");
                continue;
            }
            std::optional<std::string> Value;
            if (Found->Takes != TTakes::Nothing) {
                if (Letter + 1 < Argument.size())
                    Value = Argument.substr(Letter + 1);
                if (Value || Next(*Found, Shown, Value))
                    Found->Apply(FReading, {Shown, Value});
                return;
            }
            Found->Apply(FReading, {Shown, Value});
        }
    }

    // The option Name names, exactly or as the one option it begins; none,
    // with the failure told, when it names none or several.
    const TOption* Named(const std::string& Name, const std::string& Argument)
    {
        std::vector<const TOption*> Begun;
        for (const TOption& Option : Options) {
            const std::string Long = Option.Long;
            if (Long == Name)
                return &Option;
            if (!Name.empty() && Long.compare(0, Name.size(), Name) == 0)
                Begun.push_back(&Option);
        }
        if (Begun.size() == 1)
            return Begun.front();
        if (Begun.empty()) {
            FReading.Fail("unknown option '" + Argument + "'");
            return nullptr;
        }
        std::string Message = "option '--" + Name + "' is ambiguous; possibilities:";
        for (const TOption* Option : Begun)
            Message += std::string(" '--") + Option->Long + "'";
        FReading.Fail(Message);
        return nullptr;
    }

    // The value an option takes from the next argument, when it takes one
    // there; false, with the failure told, when it must and there is none.
    bool Next(const TOption& Option, const std::string& Shown, std::optional<std::string>& Value)
    {
        const bool Fits =
            FAt + 1 < FArguments.size() && (Option.Takes == TTakes::Value || IsNumber(FArguments[FAt + 1]));
        if (Option.Takes != TTakes::Nothing && Fits)
            Value = FArguments[++FAt];
        if (Option.Takes == TTakes::Value && !Value) {
            FReading.Fail("option '" + Shown + "' requires an argument");
            return false;
        }
        return true;
    }

    const std::vector<std::string>& FArguments;
    TReading FReading;
    std::size_t FAt = 0;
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
