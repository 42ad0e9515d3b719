#include "Dorvane/client/BoundedLineBuffer.h"
#include "Dorvane/client/StreamDiagnostics.h"
#include "Dorvane/client/TransportFailure.h"

#include <gtest/gtest.h>

using namespace dorvane::client;

TEST(TransportFailure, Texts)
{
    const std::string suffix = " The operation may have committed. Check the live object before retrying.";
    struct Case {
        TransportFailure failure;
        std::string text;
        bool losesContinuity;
    };
    const std::vector<Case> cases{
        {TransportFailure::deadlineExceeded(false), "Response completion deadline exceeded.", false},
        {TransportFailure::deadlineExceeded(true), "Response completion deadline exceeded." + suffix, false},
        {TransportFailure::responseTooLarge(67108864, false), "Response exceeded 67108864 bytes.", false},
        {TransportFailure::responseTooLarge(16777216, true), "Response exceeded 16777216 bytes." + suffix, false},
        {TransportFailure::lineTooLarge(1048576), "Stream line exceeded 1048576 bytes; continuity was lost.", true},
        {TransportFailure::overflow("watch-source", 16), "watch-source queue exceeded 16 entries; continuity was lost.",
         true},
        {TransportFailure::overflow("watch-deadline", 16),
         "watch-deadline queue exceeded 16 entries; continuity was lost.", true},
        {TransportFailure::mutationResponseIncomplete(),
         "The operation's response could not be received completely." + suffix, false},
        {TransportFailure::mutationResponseInvalid(), "The successful response could not be decoded." + suffix, false},
        {TransportFailure::mutationNotSent("Could not connect to 127.0.0.1:1: Connection refused."),
         "The operation was not sent, so nothing changed. Could not connect to 127.0.0.1:1: Connection refused.", false},
        {TransportFailure::incompleteWatchLine(), "Watch ended with an incomplete event; continuity was lost.", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failure.description(), c.text);
        EXPECT_EQ(c.failure.losesContinuity(), c.losesContinuity) << c.text;
    }
}

TEST(BoundedLineBuffer, AcceptsExactlyTheLimitAndKeepsItsBytesWhenRefusing)
{
    BoundedLineBuffer line(4);
    line.append("ab");
    line.append("cd");
    try {
        line.append("e");
        FAIL() << "no failure";
    } catch (const TransportFailure& failure) {
        EXPECT_EQ(failure.kind(), TransportFailure::Kind::lineTooLarge);
        EXPECT_EQ(failure.limit(), 4);
    }
    EXPECT_EQ(line.partial, "abcd");
    EXPECT_EQ(line.take(), "abcd");
    EXPECT_TRUE(line.partial.empty());
}

TEST(StreamDiagnostics, RecordsHighWaterAcceptedAndOverflows)
{
    StreamDiagnostics diagnostics;
    diagnostics.record("watch-source", 3, false);
    diagnostics.record("watch-source", 1, false);
    diagnostics.record("watch-source", 16, true);
    EXPECT_EQ(diagnostics.samples().at("watch-source"), (StreamDiagnostics::Sample{16, 2, 1}));
    for (int i = 0; i < 10; ++i)
        diagnostics.record("log-source", 1, false);
    EXPECT_EQ(diagnostics.samples().at("log-source"), (StreamDiagnostics::Sample{1, 10, 0}));
}
