/*
 * Prints the condition that failed with its place in the source, then aborts the process.
 */
#pragma once
// A broken property is a crash the fuzzer reports with the input that caused it.
#include <cstdio>
#include <cstdlib>

// The do/while makes it a single statement, so it can stand under an if without braces. Unlike
// assert, it stays active when NDEBUG is defined.
#define TIVORE_FUZZ_EXIGIR(cond)                                                                                       \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                          \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)
