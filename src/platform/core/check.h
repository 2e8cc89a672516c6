#pragma once

#include <cstdio>
#include <cstdlib>

/// A programmer error: reports where and aborts, in every build. Used where carrying on would mean
/// touching freed memory (a dead handle dereferenced, a routine resumed after its owner).
#define QV_CHECK(cond, msg)                                                                          \
    do {                                                                                             \
        if (!(cond)) {                                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #cond, msg); \
            std::abort();                                                                            \
        }                                                                                            \
    } while (false)
