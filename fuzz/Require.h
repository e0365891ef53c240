// A fuzzer's check: a broken expectation aborts, which libFuzzer reports as a
// crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define REQUIRE(Condition)                                                                                             \
    do {                                                                                                               \
        if (!(Condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #Condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
