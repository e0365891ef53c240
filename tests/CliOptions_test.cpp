/*
 * Checks that ParseArguments turns command lines into the expected TCliOptions, always given six
 * processors. Each TOptionsCase names its arguments and the action, job count, flags, paths, lists
 * and progress setting they should yield. Other tests check the exact EUsageError text for refused
 * lines, the repeat setting, how the most jobs follow the processors, the warning for a count
 * above the most, and that help wins over any error. Reading stops at help or version: what came
 * before is kept, and nothing after is read.
 */
#include "CliOptions.h"

#include <gtest/gtest.h>

using namespace Zandorvik;

// Where GoogleTest and the standard library look for them.
namespace Zandorvik {

bool operator==(const TPathList& Left, const TPathList& Right)
{
    // Lists match on both the file named and the count of paths given before it.
    return Left.Name == Right.Name && Left.At == Right.At;
}

std::ostream& operator<<(std::ostream& Out, const TPathList& List)
{
    // Prints as name@position, such as l.txt@0, so a failed comparison shows both halves.
    return Out << List.Name << "@" << List.At;
}

} // namespace Zandorvik

namespace {

// One command line and what ParseArguments should make of it; the fields from Verbose on have
// defaults, so most cases give only the first seven.
struct TOptionsCase {
    std::string Name;
    std::vector<std::string> Arguments;
    TCliAction Action;
    // The count after the limits: a bare -j or a count of 0 gives one job per processor, and
    // anything above Most is taken as Most.
    unsigned Jobs;
    bool Recursive;
    bool Quiet;
    std::vector<std::string> Paths;
    bool Verbose = false;
    // Each --files-from list with how many paths came before it. In ListsAmongPaths, l1 follows
    // "a" and so sits at 1, while l2 and l3 both follow "b" and "c" and so sit at 3.
    std::vector<TPathList> Lists = {};
    bool NullEnded = false;
    // Empty when neither --progress nor --no-progress is given; otherwise the last one given.
    std::optional<bool> Progress = std::nullopt;
};

// Lets GoogleTest print a case by its name when it reports one.
std::ostream& operator<<(std::ostream& Out, const TOptionsCase& Case)
{
    return Out << Case.Name;
}

class CliOptionsTest : public ::testing::TestWithParam<TOptionsCase> {};

// The count of processors the parser is given, and the most jobs it allows.
const unsigned Processors = 6;
// Twice the processors, 12 here, as MaxJobs(3) giving 6 also shows.
const unsigned Most = 2 * Processors;

TEST_P(CliOptionsTest, ReadsWhatTheCommandLineAsks)
{
    const TOptionsCase& Case = GetParam();
    const TCliOptions Options = ParseArguments(Case.Arguments, Processors);
    EXPECT_EQ(Options.Action, Case.Action);
    EXPECT_EQ(Options.Jobs, Case.Jobs);
    EXPECT_EQ(Options.Recursive, Case.Recursive);
    EXPECT_EQ(Options.Quiet, Case.Quiet);
    EXPECT_EQ(Options.Paths, Case.Paths);
    EXPECT_EQ(Options.Verbose, Case.Verbose);
    EXPECT_EQ(Options.Lists, Case.Lists);
    EXPECT_EQ(Options.NullEnded, Case.NullEnded);
    EXPECT_EQ(Options.Progress, Case.Progress);
    // Whatever the jobs, the batch gets the processors the parser was given.
    EXPECT_EQ(Options.Processors, Processors);
}

using A = TCliAction;

// "/?" asks for help on Windows; elsewhere it is a path like any other.
#ifdef _WIN32
const TCliAction SlashQuestionMark = A::Help;
const std::vector<std::string> SlashQuestionMarkPaths;
#else
const TCliAction SlashQuestionMark = A::Rebuild;
const std::vector<std::string> SlashQuestionMarkPaths = {"/?"};
#endif

// Some patterns run through these cases. A bare -j takes a following count such as 3 but leaves
// a.imd as a path. Inside a bundle, -j takes the rest of the bundle as its count. Help or version
// ends the reading, so PrefixOfHelp keeps "a" but not "b", and VersionEndsABundle never meets the
// unknown z.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliOptionsTest,
    ::testing::Values(
        TOptionsCase{"PathsAlone", {"a.imd", "b.fmb"}, A::Rebuild, 1, false, false, {"a.imd", "b.fmb"}},
        TOptionsCase{"JobsCount", {"-j", "3", "a.imd"}, A::Rebuild, 3, false, false, {"a.imd"}},
        TOptionsCase{"JobsJoined", {"-j4", "--jobs=5", "a.imd"}, A::Rebuild, 5, false, false, {"a.imd"}},
        TOptionsCase{"LongJobs", {"--jobs", "2", "a.imd"}, A::Rebuild, 2, false, false, {"a.imd"}},
        TOptionsCase{"JobsAloneBeforePath", {"-j", "a.imd"}, A::Rebuild, Processors, false, false, {"a.imd"}},
        TOptionsCase{"JobsAloneLast", {"a.imd", "--jobs"}, A::Rebuild, Processors, false, false, {"a.imd"}},
        TOptionsCase{"Flags", {"-r", "a", "--quiet"}, A::Rebuild, 1, true, true, {"a"}},
        TOptionsCase{"LongFlags", {"--recursive", "-q", "a"}, A::Rebuild, 1, true, true, {"a"}},
        TOptionsCase{"Check", {"--check", "a.imd"}, A::Check, 1, false, false, {"a.imd"}},
        TOptionsCase{"AfterTheEnd", {"--", "-r", "--check", "-"}, A::Rebuild, 1, false, false, {"-r", "--check", "-"}},
        TOptionsCase{"DashAlone", {"-"}, A::Rebuild, 1, false, false, {"-"}},
        TOptionsCase{"HelpWinsOverPaths", {"a.imd", "-h"}, A::Help, 1, false, false, {"a.imd"}},
        TOptionsCase{"HelpWinsOverUnknown", {"--bogus", "--help"}, A::Help, 1, false, false, {}},
        TOptionsCase{"Version", {"--version"}, A::Version, 1, false, false, {}},
        TOptionsCase{"SlashQuestionMark", {"/?"}, SlashQuestionMark, 1, false, false, SlashQuestionMarkPaths},
        TOptionsCase{"HelpAfterTheEndIsAPath", {"--", "-h"}, A::Rebuild, 1, false, false, {"-h"}},
        TOptionsCase{"Bundled", {"-rq", "a"}, A::Rebuild, 1, true, true, {"a"}},
        TOptionsCase{"BundledJobsJoined", {"-qj4", "a"}, A::Rebuild, 4, false, true, {"a"}},
        TOptionsCase{"BundledJobsCountNext", {"-rj", "3", "a"}, A::Rebuild, 3, true, false, {"a"}},
        TOptionsCase{"BundledJobsAlone", {"-tj", "a"}, A::Check, Processors, false, false, {"a"}},
        TOptionsCase{"ShortCheckAndVerbose", {"-t", "-v", "a"}, A::Check, 1, false, false, {"a"}, true},
        TOptionsCase{"LongVerbose", {"--verbose", "--check", "a"}, A::Check, 1, false, false, {"a"}, true},
        TOptionsCase{"ShortVersion", {"-V", "a"}, A::Version, 1, false, false, {}},
        TOptionsCase{"HelpInABundle", {"-rqh", "a"}, A::Help, 1, true, true, {}},
        TOptionsCase{"VersionEndsABundle", {"-Vz"}, A::Version, 1, false, false, {}},
        TOptionsCase{"ZeroJobsPerProcessor", {"-j", "0", "a"}, A::Rebuild, Processors, false, false, {"a"}},
        TOptionsCase{"ZeroJobsJoined", {"-j0", "--jobs=0", "a"}, A::Rebuild, Processors, false, false, {"a"}},
        TOptionsCase{"JobsAtTheMost", {"-j", "12", "a"}, A::Rebuild, Most, false, false, {"a"}},
        TOptionsCase{"JobsPastTheMost", {"-j", "1000", "a"}, A::Rebuild, Most, false, false, {"a"}},
        TOptionsCase{"JoinedJobsPastTheMost", {"--jobs=1000000", "a"}, A::Rebuild, Most, false, false, {"a"}},
        // Long options as GNU programs take them: any prefix that names one
        // option alone, values after "=" or as the next argument.
        TOptionsCase{"Prefixes", {"--verb", "--rec", "--qu", "--ch", "a"}, A::Check, 1, true, true, {"a"}, true},
        TOptionsCase{"PrefixOfHelp", {"a", "--he", "b"}, A::Help, 1, false, false, {"a"}},
        TOptionsCase{"PrefixOfVersion", {"--vers"}, A::Version, 1, false, false, {}},
        TOptionsCase{"PrefixWithValue", {"--jo=3", "a"}, A::Rebuild, 3, false, false, {"a"}},
        TOptionsCase{"PrefixTakesTheNextCount", {"--job", "3", "a"}, A::Rebuild, 3, false, false, {"a"}},
        TOptionsCase{"List", {"-l", "a"}, A::List, 1, false, false, {"a"}},
        TOptionsCase{"ListShortened", {"--li", "--json", "a"}, A::List, 1, false, false, {"a"}},
        TOptionsCase{"FilesFrom", {"--files-from", "l.txt"}, A::Rebuild, 1, false, false, {}, false, {{"l.txt", 0}}},
        TOptionsCase{"FilesFromJoined", {"--files-from=l.txt"}, A::Rebuild, 1, false, false, {}, false, {{"l.txt", 0}}},
        TOptionsCase{"FilesFromStandardInput", {"--fi", "-"}, A::Rebuild, 1, false, false, {}, false, {{"-", 0}}},
        // The next argument is the list whatever it looks like, as getopt has it.
        TOptionsCase{
            "FilesFromADashName", {"--files-from", "--help"}, A::Rebuild, 1, false, false, {}, false, {{"--help", 0}}},
        TOptionsCase{"ListsAmongPaths",
                     {"a", "--files-from", "l1", "b", "c", "--files-from=l2", "--files-from", "l3"},
                     A::Rebuild,
                     1,
                     false,
                     false,
                     {"a", "b", "c"},
                     false,
                     {{"l1", 1}, {"l2", 3}, {"l3", 3}}},
        TOptionsCase{"Null", {"-0", "--files-from", "l"}, A::Rebuild, 1, false, false, {}, false, {{"l", 0}}, true},
        TOptionsCase{
            "LongNull", {"--null", "a", "--files-from=l"}, A::Rebuild, 1, false, false, {"a"}, false, {{"l", 1}}, true},
        TOptionsCase{"NullBundled",
                     {"-0rq", "a", "--files-from", "-"},
                     A::Rebuild,
                     1,
                     true,
                     true,
                     {"a"},
                     false,
                     {{"-", 1}},
                     true},
        TOptionsCase{"Progress", {"--progress", "a"}, A::Rebuild, 1, false, false, {"a"}, false, {}, false, true},
        TOptionsCase{"NoProgress", {"--no-p", "a"}, A::Rebuild, 1, false, false, {"a"}, false, {}, false, false},
        TOptionsCase{"TheLastProgressWins",
                     {"--no-progress", "--progress", "-q", "a"},
                     A::Rebuild,
                     1,
                     false,
                     true,
                     {"a"},
                     false,
                     {},
                     false,
                     true}),
    [](const auto& Info) { return Info.param.Name; });

TEST(CliOptions, RefusesWhatItCannotFollow)
{
    // Each command line must throw EUsageError with exactly this text. Counts up to 1000000 are
    // clamped with a warning, while 1000001 is refused. The conflict messages name -l first and
    // keep each option as it was spelled, whichever came last.
    const struct {
        std::vector<std::string> Arguments;
        std::string Message;
    } Cases[] = {
        {{}, "no container or folder given"},
        {{"--"}, "no container or folder given"},
        {{"-r", "-q"}, "no container or folder given"},
        {{"--bogus", "a.imd"}, "unknown option '--bogus'"},
        {{"-rz", "a.imd"}, "unknown option '-z'"},
        {{"-jx", "a.imd"}, "invalid job count 'x' for -j"},
        {{"-qjr", "a.imd"}, "invalid job count 'r' for -j"},
        {{"-j1000001", "a.imd"}, "invalid job count '1000001' for -j"},
        {{"--jobs=-2", "a.imd"}, "invalid job count '-2' for --jobs"},
        {{"--jobs=99999999", "a.imd"}, "invalid job count '99999999' for --jobs"},
        {{"--bogus=1", "a.imd"}, "unknown option '--bogus=1'"},
        {{"--recursive=yes", "a.imd"}, "option '--recursive' doesn't allow an argument"},
        {{"--rec=", "a.imd"}, "option '--recursive' doesn't allow an argument"},
        {{"--ver", "a.imd"}, "option '--ver' is ambiguous; possibilities: '--verbose' '--version'"},
        {{"--n=1", "a.imd"}, "option '--n' is ambiguous; possibilities: '--no-progress' '--no-repeat' '--null'"},
        {{"--=x", "a.imd"}, "unknown option '--=x'"},
        {{"a.imd", "--files-from"}, "option '--files-from' requires an argument"},
        {{"--jo=x", "a.imd"}, "invalid job count 'x' for --jobs"},
        // Only the first thing wrong is told.
        {{"--bogus", "-z", "a.imd"}, "unknown option '--bogus'"},
        // Options that cannot go together, whichever comes last.
        {{"-0", "-q"}, "-0 goes with --files-from: it says how the list's paths end"},
        {{"--null", "a.imd"}, "--null goes with --files-from: it says how the list's paths end"},
        {{"-l", "-t", "a.imd"}, "-l and -t cannot go together: one lists the entries, the other checks the tables"},
        {{"--check", "-lq", "a.imd"},
         "-l and --check cannot go together: one lists the entries, the other checks the tables"},
        {{"-t", "--json", "a.imd"}, "--json goes with --list"},
    };
    // Only EUsageError is caught: a line that parses is reported with its expected message, and
    // any other exception escapes and fails the test.
    for (const auto& Case : Cases) {
        try {
            ParseArguments(Case.Arguments, Processors);
            ADD_FAILURE() << Case.Message << ": accepted";
        } catch (const EUsageError& Error) {
            EXPECT_EQ(Error.what(), Case.Message);
        }
    }
}

// Whether the end of a batch names its failures again: as asked, the last
// asked for winning, or else as standard error is.
TEST(CliOptions, RepeatIsAsAskedOrLeftToTheTerminal)
{
    // Without --repeat or --no-repeat the setting stays empty, for the caller to decide.
    EXPECT_EQ(ParseArguments({"a"}, Processors).Repeat, std::nullopt);
    EXPECT_EQ(ParseArguments({"--repeat", "a"}, Processors).Repeat, true);
    // A prefix works here too, and -q leaves the repeat setting alone.
    EXPECT_EQ(ParseArguments({"--rep", "-q", "a"}, Processors).Repeat, true);
    // The later --no-repeat wins.
    EXPECT_EQ(ParseArguments({"--repeat", "--no-repeat", "a"}, Processors).Repeat, false);
}

TEST(CliOptions, TheMostJobsFollowTheProcessors)
{
    // One processor, or none the system can tell of, still gets two jobs.
    EXPECT_EQ(ParseArguments({"-j", "1000", "a"}, 1).Jobs, 2u);
    // Zero processors, as from a system that cannot tell, counts as one, which still allows two
    // jobs at the most.
    EXPECT_EQ(ParseArguments({"-j", "1000", "a"}, 0).Jobs, 2u);
    // A bare -j or a count of 0 gives one job per processor, here one.
    EXPECT_EQ(ParseArguments({"-j", "a"}, 0).Jobs, 1u);
    EXPECT_EQ(ParseArguments({"-j0", "a"}, 0).Jobs, 1u);
    // 64 processors allow 128 jobs.
    EXPECT_EQ(ParseArguments({"-j", "1000", "a"}, 64).Jobs, 128u);
    EXPECT_EQ(MaxJobs(3), 6u);
    // The reported processors are at least 1, whatever the parser was given.
    EXPECT_EQ(ParseArguments({"a"}, 0).Processors, 1u);
    EXPECT_EQ(ParseArguments({"-j", "1000", "a"}, 64).Processors, 64u);
}

TEST(CliOptions, AJobCountPastTheMostIsTakenAsTheMostWithAWarning)
{
    const struct {
        std::vector<std::string> Arguments;
        // The warning spells the option as -j or --jobs even when it came bundled or as a prefix,
        // and names Most as the jobs that run. 12 itself and 0 draw no warning, and a later count
        // takes the earlier one's warning away with it.
        std::vector<std::string> Warnings;
    } Cases[] = {
        {{"-j", "13", "a"}, {"-j 13 is more than twice the processors; 12 jobs run"}},
        {{"-qj1000", "a"}, {"-j 1000 is more than twice the processors; 12 jobs run"}},
        {{"--jobs=40", "a"}, {"--jobs 40 is more than twice the processors; 12 jobs run"}},
        {{"--jo", "40", "a"}, {"--jobs 40 is more than twice the processors; 12 jobs run"}},
        {{"-j", "12", "a"}, {}},
        {{"-j", "0", "a"}, {}},
        // A later count stands instead.
        {{"-j", "40", "-j2", "a"}, {}},
    };
    for (const auto& Case : Cases) {
        const TCliOptions Options = ParseArguments(Case.Arguments, Processors);
        // The first two arguments identify a failing case.
        EXPECT_EQ(Options.Warnings, Case.Warnings) << Case.Arguments[0] << " " << Case.Arguments[1];
        // Whatever the warnings, Jobs never exceeds Most.
        EXPECT_LE(Options.Jobs, Most);
    }
}

TEST(CliOptions, HelpWinsOverAnythingWrong)
{
    // Help still wins after a malformed count, an argument a flag refuses or an ambiguous prefix,
    // and before an option that lacks its value.
    for (const std::vector<std::string>& Arguments : std::vector<std::vector<std::string>>{
             {"-jx", "--help"}, {"--recursive=yes", "-h"}, {"--ver", "--help"}, {"--help", "--files-from"}})
        EXPECT_EQ(ParseArguments(Arguments, Processors).Action, A::Help) << Arguments[0];
}

} // namespace
