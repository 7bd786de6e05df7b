#pragma once

#include <cstdio>

namespace travin::fuzz {

// Crashes and sanitizer reports are the main catch; REQUIRE adds the properties that must
// hold for any input, and names the one that did not.
inline void requireAt(bool condition, const char *what, const char *file, int line)
{
    if (condition)
        return;
    std::fprintf(stderr, "%s:%d: %s\n", file, line, what);
    __builtin_trap();
}

} // namespace travin::fuzz

#define REQUIRE(condition) ::travin::fuzz::requireAt((condition), #condition, __FILE__, __LINE__)
