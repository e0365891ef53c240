#include "CliOptions.h"

#include <gtest/gtest.h>

using namespace Zandorvik;

namespace {

struct TOptionsCase {
    std::string Name;
    std::vector<std::string> Arguments;
    TCliAction Action;
    unsigned Jobs;
    bool Recursive;
    bool Quiet;
    std::vector<std::string> Paths;
    bool Verbose = false;
};

std::ostream& operator<<(std::ostream& Out, const TOptionsCase& Case)
{
    return Out << Case.Name;
}

class CliOptionsTest : public ::testing::TestWithParam<TOptionsCase> {};

// The count of processors the parser is given, and the most jobs it allows.
const unsigned Processors = 6;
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
        TOptionsCase{"JoinedJobsPastTheMost", {"--jobs=1000000", "a"}, A::Rebuild, Most, false, false, {"a"}}),
    [](const auto& Info) { return Info.param.Name; });

TEST(CliOptions, RefusesWhatItCannotFollow)
{
    const struct {
        std::vector<std::string> Arguments;
        std::string Message;
    } Cases[] = {
        {{}, "no container named"},
        {{"--"}, "no container named"},
        {{"-r", "-q"}, "no container named"},
        {{"--bogus", "a.imd"}, "unknown option '--bogus'"},
        {{"-rz", "a.imd"}, "unknown option '-z'"},
        {{"-jx", "a.imd"}, "invalid job count 'x' for -j"},
        {{"-qjr", "a.imd"}, "invalid job count 'r' for -j"},
        {{"-j1000001", "a.imd"}, "invalid job count '1000001' for -j"},
        {{"--jobs=-2", "a.imd"}, "invalid job count '-2' for --jobs"},
        {{"--jobs=99999999", "a.imd"}, "invalid job count '99999999' for --jobs"},
    };
    for (const auto& Case : Cases) {
        try {
            ParseArguments(Case.Arguments, Processors);
            ADD_FAILURE() << Case.Message << ": accepted";
        } catch (const EUsageError& Error) {
            EXPECT_EQ(Error.what(), Case.Message);
        }
    }
}

TEST(CliOptions, TheMostJobsFollowTheProcessors)
{
    // One processor, or none the system can tell of, still gets two jobs.
    EXPECT_EQ(ParseArguments({"-j", "1000", "a"}, 1).Jobs, 2u);
    EXPECT_EQ(ParseArguments({"-j", "1000", "a"}, 0).Jobs, 2u);
    EXPECT_EQ(ParseArguments({"-j", "a"}, 0).Jobs, 1u);
    EXPECT_EQ(ParseArguments({"-j0", "a"}, 0).Jobs, 1u);
    EXPECT_EQ(ParseArguments({"-j", "1000", "a"}, 64).Jobs, 128u);
    EXPECT_EQ(MaxJobs(3), 6u);
}

} // namespace
