// A property a harness asserts: a violation aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, what)                                                   \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "property violated: %s (%s)\n", what, #cond);   \
            std::abort();                                                        \
        }                                                                        \
    } while (0)
