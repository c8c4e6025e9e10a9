#pragma once
#include <cstdio>
#include <cstdlib>

// A property that must hold for every input; a violation ends the run the way
// a crash does, so the fuzzer keeps the input.
#define FUZZ_REQUIRE(condition)                                                                      \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);   \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)
