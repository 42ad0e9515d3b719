/*
 * Passes ignoreFailure a standard exception, a thrown int, a cancellation and a call with no
 * exception in flight; only the first two may leave a line.
 */
#include "Platform/async/FailureLog.h"

#include "Platform/async/CancellationError.h"
#include "tests/Platform/async/CapturedLog.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace dorvane::async {
namespace {

using dorvane::testing::CapturedLog;

class IgnoreFailureTest : public ::testing::Test {
protected:
    // The minimum level outlives a test, so the fixture keeps the one it found and the destructor
    // puts it back.
    IgnoreFailureTest() : level(log::minimumLevel()) {}
    ~IgnoreFailureTest() override { log::setMinimumLevel(level); }

    static void letGo(const std::exception_ptr& error)
    {
        try {
            // ignoreFailure is given only the reason, so the error has to be the one currently
            // being handled when it is called.
            std::rethrow_exception(error);
        } catch (...) {
            ignoreFailure("the next round tries again");
        }
    }

    log::Level level;
};

TEST_F(IgnoreFailureTest, SaysAtDebugLevelWhatWasLetGoAndWhy)
{
    log::setMinimumLevel(log::Level::debug);
    CapturedLog captured;
    letGo(std::make_exception_ptr(std::runtime_error("HTTP 503")));
    letGo(std::make_exception_ptr(42));
    letGo(cancellationError());
    ignoreFailure("outside a handler");
    EXPECT_EQ(captured.lines, (std::vector<std::string>{"debug let go (the next round tries again): HTTP 503",
                                                        "debug let go (the next round tries again): an unknown error"}));
}

} // namespace
} // namespace dorvane::async
