// zandorvik-cli with one allocation failing, for the command line's tests:
// ZANDORVIK_TEST_FAIL_ALLOCATION=N fails the Nth allocation the program
// makes once it has started (0 the first), on whichever thread makes it;
// when the program ends, the file ZANDORVIK_TEST_FAILED_MARK names is made
// if that allocation came. Should a failure escape nonetheless, the place it
// escaped from is printed before the program ends.
#include "FailingAllocation.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include <execinfo.h>
#include <unistd.h>

namespace {

[[noreturn]] void ShowWhereAndEnd()
{
    void* Frames[64];
    ::backtrace_symbols_fd(Frames, ::backtrace(Frames, 64), STDERR_FILENO);
    std::abort();
}

class TArmedFromEnvironment {
public:
    TArmedFromEnvironment()
    {
        const char* Nth = std::getenv("ZANDORVIK_TEST_FAIL_ALLOCATION");
        const char* Mark = std::getenv("ZANDORVIK_TEST_FAILED_MARK");
        if (Mark)
            FMark = Mark;
        std::set_terminate(ShowWhereAndEnd);
        if (Nth)
            FFailing.emplace(static_cast<std::uint32_t>(std::strtoul(Nth, nullptr, 10)));
    }
    ~TArmedFromEnvironment()
    {
        if (!FFailing || !FFailing->Failed() || FMark.empty())
            return;
        if (std::FILE* Marked = std::fopen(FMark.c_str(), "w"))
            std::fclose(Marked);
    }
    TArmedFromEnvironment(const TArmedFromEnvironment&) = delete;
    TArmedFromEnvironment& operator=(const TArmedFromEnvironment&) = delete;

private:
    std::string FMark;
    std::optional<TFailingAllocation> FFailing;
};

const TArmedFromEnvironment Armed;

} // namespace
