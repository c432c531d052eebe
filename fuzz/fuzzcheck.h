#pragma once

#include <cstdio>

// A property a fuzz target checks: when it does not hold, the input is reported as a finding.
[[noreturn]] inline void violated(const char *what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

inline void check(bool condition, const char *what)
{
    if (!condition)
        violated(what);
}
