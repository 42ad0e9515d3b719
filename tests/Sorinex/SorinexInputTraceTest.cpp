#include "Sorinex/SorinexInputTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sorinex {
namespace {

TEST(SorinexInputTrace, OnlyTheSingleDigitOneTurnsTracingOn)
{
    for (const char* value : {"true", "01", "", "yes", "1 "}) {
        ::setenv("OSTREVO_DEBUG_INPUT", value, 1);
        EXPECT_FALSE(inputTracingRequested()) << '"' << value << '"';
    }
    ::setenv("OSTREVO_DEBUG_INPUT", "1", 1);
    EXPECT_TRUE(inputTracingRequested());
    ::unsetenv("OSTREVO_DEBUG_INPUT");
    EXPECT_FALSE(inputTracingRequested());
}

} // namespace
} // namespace sorinex
