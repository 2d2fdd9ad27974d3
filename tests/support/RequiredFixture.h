#pragma once

#include <QtGlobal>
#include <QtTest/QTest>

// A fixture without which a test cannot run: a command it calls, files it reads. When it is
// missing the test is skipped with the mark that CTest reads as skipped (tests/CMakeLists.txt),
// so a short run never passes for a full one. A run that is meant to have every fixture, as the
// README's test command, sets ORVANE_REQUIRE_FIXTURES: the skip is a failure there.
#define REQUIRE_FIXTURE(present, what)                                                             \
    do {                                                                                           \
        if (!(present)) {                                                                          \
            if (qEnvironmentVariableIsSet("ORVANE_REQUIRE_FIXTURES"))                              \
                QFAIL("missing fixture: " what);                                                   \
            QSKIP("missing fixture: " what);                                                       \
        }                                                                                          \
    } while (false)
