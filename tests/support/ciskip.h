#pragma once

#include <QtTest>

// A test that cannot run here: skipped on a developer's machine, but a failure
// under CI=true, where every tool is installed and nothing may hide in the count.
#define LS_SKIP_UNLESS_CI(why)                                                                                         \
    do {                                                                                                               \
        if (qgetenv("CI") == "true")                                                                                   \
            QFAIL(why);                                                                                                \
        QSKIP(why);                                                                                                    \
    } while (false)
