// zandorvik-bench: the rebuild's figures against its goals. Each rebuild runs
// as zandorvik-cli in a child process of its own, which gives its wall time
// and its peak memory; its time is set against the least work this design
// can do, run in the same way and taking turns with it. Prints PASS or MISS
// per goal; exits 1 only when a rebuild writes a wrong table or fails where
// it should succeed, or the benchmark itself cannot run.
#include "BenchError.h"
#include "CoresFigure.h"
#include "FolderFigure.h"
#include "HostileFigure.h"
#include "ListingFigure.h"
#include "LongListFigure.h"
#include "Measurement.h"
#include "ParallelFigure.h"
#include "RatioFigure.h"
#include "ShuffledFigure.h"
#include "TimeLeftFigure.h"

#include "TempDir.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace ZandorvikBench;

// Every figure, in the order they run by default.
struct TNamedFigure {
    const char* Name;
    bool (*Run)(const TBench& Bench);
};

const TNamedFigure Figures[] = {
    {"realistic", RealisticFigure}, {"tiny", TinyFigure},         {"hostile", HostileFigure},
    {"parallel", ParallelFigure},   {"shuffled", ShuffledFigure}, {"folder", FolderFigure},
    {"listing", ListingFigure},     {"cores", CoresFigure},       {"long-list", LongListFigure},
    {"time-left", TimeLeftFigure},
};

const TNamedFigure* FindFigure(const std::string& Name)
{
    for (const TNamedFigure& Figure : Figures)
        if (Name == Figure.Name)
            return &Figure;
    return nullptr;
}

std::string Usage()
{
    std::string Text = "Usage: zandorvik-bench [--cli PATH] [--runs N] [FIGURE...]\n"
                       "Measures the rebuild against its goals and prints PASS or MISS for each.\n"
                       "FIGURE is one of these, all of them by default:\n ";
    for (const TNamedFigure& Figure : Figures)
        Text += std::string(" ") + Figure.Name;
    return Text + "\n"
                  "Where pigz is on the PATH, realistic and folder are set against it too;\n"
                  "cores needs it.\n"
                  "  --cli PATH  the zandorvik-cli to measure (default: the one built beside it)\n"
                  "  --runs N    timed runs of each kind, taking turns; the median counts\n"
                  "              (default 3)\n"
                  "The containers are made in a folder under $TMPDIR (default /tmp); times are\n"
                  "wall times, and noisy on a machine that does other work meanwhile.\n";
}

struct TOptions {
    std::string Cli = ZANDORVIK_BENCH_CLI;
    int Runs = 3;
    std::vector<const TNamedFigure*> Figures;
};

// Options and figures from the command line; exits on --help or a mistake.
TOptions ParseOptions(int Argc, char** Argv)
{
    TOptions Options;
    for (int At = 1; At < Argc; ++At) {
        const std::string Argument = Argv[At];
        if (Argument == "--help" || Argument == "-h") {
            std::fputs(Usage().c_str(), stdout);
            std::exit(0);
        } else if (Argument == "--cli" && At + 1 < Argc) {
            Options.Cli = Argv[++At];
        } else if (Argument == "--runs" && At + 1 < Argc && std::atoi(Argv[At + 1]) > 0) {
            Options.Runs = std::atoi(Argv[++At]);
        } else if (const TNamedFigure* Figure = FindFigure(Argument)) {
            Options.Figures.push_back(Figure);
        } else {
            std::fprintf(stderr, "zandorvik-bench: unexpected argument '%s'\n%s", Argument.c_str(), Usage().c_str());
            std::exit(2);
        }
    }
    if (Options.Figures.empty())
        for (const TNamedFigure& Figure : Figures)
            Options.Figures.push_back(&Figure);
    return Options;
}

} // namespace

int main(int Argc, char** Argv)
{
    const TOptions Options = ParseOptions(Argc, Argv);
    try {
        if (::access(Options.Cli.c_str(), X_OK) != 0)
            throw EBenchError("no zandorvik-cli at " + Options.Cli);
        const ZandorvikTest::TTempDir Directory;
        const TBench Bench{Options.Cli, Options.Runs, Directory.Path()};
        std::printf("zandorvik-bench: %s, zlib %s, %ld cores\n", Options.Cli.c_str(), zlibVersion(),
                    ::sysconf(_SC_NPROCESSORS_ONLN));
        bool AllRight = true;
        for (const TNamedFigure* Figure : Options.Figures) {
            std::printf("\n[%s, on processors %s, load average %.2f]\n", Figure->Name, ProcessorList().c_str(),
                        LoadAverage());
            AllRight = Figure->Run(Bench) && AllRight;
        }
        return AllRight ? 0 : 1;
    } catch (const std::exception& Failure) {
        std::fprintf(stderr, "zandorvik-bench: %s\n", Failure.what());
        return 1;
    }
}
