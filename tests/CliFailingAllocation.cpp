// zandorvik-cli with one allocation failing, for the command line's tests:
// ZANDORVIK_TEST_FAIL_ALLOCATION=N fails the Nth allocation the program
// makes once it has started (0 the first), on whichever thread makes it;
// when the program ends, the file ZANDORVIK_TEST_FAILED_MARK names is made
// if that allocation came. ZANDORVIK_TEST_COUNT_ALLOCATIONS=FILE fails none
// and writes to FILE how many allocations the program made, for a sweep
// over all of them. Should a failure escape nonetheless, the place it
// escaped from is printed before the program ends.
#include "FailingAllocation.h"

#include <cstdint>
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
        const char* Count = std::getenv("ZANDORVIK_TEST_COUNT_ALLOCATIONS");
        if (Mark)
            FMark = Mark;
        if (Count)
            FCount = Count;
        std::set_terminate(ShowWhereAndEnd);
        if (Nth)
            FFailing.emplace(static_cast<std::uint32_t>(std::strtoul(Nth, nullptr, 10)));
        else if (Count)
            FFailing.emplace(UINT32_MAX);
    }
    ~TArmedFromEnvironment()
    {
        if (FFailing && !FCount.empty()) {
            if (std::FILE* Counted = std::fopen(FCount.c_str(), "w")) {
                std::fprintf(Counted, "%llu\n", static_cast<unsigned long long>(FFailing->Made()));
                std::fclose(Counted);
            }
        }
        if (!FFailing || !FFailing->Failed() || FMark.empty())
            return;
        if (std::FILE* Marked = std::fopen(FMark.c_str(), "w"))
            std::fclose(Marked);
    }
    TArmedFromEnvironment(const TArmedFromEnvironment&) = delete;
    TArmedFromEnvironment& operator=(const TArmedFromEnvironment&) = delete;

private:
    std::string FMark;
    std::string FCount;
    std::optional<TFailingAllocation> FFailing;
};

const TArmedFromEnvironment Armed;

} // namespace
