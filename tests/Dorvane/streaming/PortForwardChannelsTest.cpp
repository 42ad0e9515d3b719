/*
 * Feeds payloads whose first byte names a channel through the splitter and checks the two results:
 * bytes for the local connection (channel 0) and gathered error text (channel 1). The table cases
 * share one parameterized test that gives each sequence, in order, to a fresh object, because the
 * meaning of a payload depends on what its channel received before. A separate test covers the
 * bound on the error text.
 */
#include "Dorvane/streaming/PortForwardChannels.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using dorvane::streaming::PortForwardChannels;

namespace {

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(char(v));
    return out;
}

struct Case {
    const char* name;
    std::int64_t remotePort;
    std::vector<std::string> payloads;
    std::string forwarded;                // all data for the local connection, joined
    std::optional<std::string> errorText; // what the error channel gathered
};

class PortForwardChannelsCase : public testing::TestWithParam<Case> {};

TEST_P(PortForwardChannelsCase, SeparatesDataPrefixesAndErrorText)
{
    const auto& c = GetParam();
    PortForwardChannels channels(c.remotePort);
    std::string forwarded;
    for (const auto& payload : c.payloads)
        forwarded += std::string(channels.receive(payload));
    EXPECT_EQ(forwarded, c.forwarded);
    EXPECT_EQ(channels.errorText(), c.errorText);
}

// Port 8080 is 0x1f90, so its prefix arrives as 0x90 0x1f, low byte first. It is dropped only when
// it comes first on its channel and matches the port; a prefix alone leaves the error text at
// nullopt.
INSTANTIATE_TEST_SUITE_P(
    Payloads, PortForwardChannelsCase,
    testing::Values(
        Case{"prefixDroppedOnBothChannels", 8080, {bytes({0, 0x90, 0x1f}), bytes({1, 0x90, 0x1f}), bytes({0}) + "hi"}, "hi",
             std::nullopt},
        Case{"samePortBytesLaterAreData", 8080, {bytes({0, 0x90, 0x1f}), bytes({0, 0x90, 0x1f})}, bytes({0x90, 0x1f}),
             std::nullopt},
        Case{"firstTwoBytesOfAnotherPortAreData", 8080, {bytes({0, 0x50, 0x00})}, bytes({0x50, 0x00}), std::nullopt},
        Case{"singleZeroByteCountsAsTheFirstPayload", 8080, {bytes({0}), bytes({0, 0x90, 0x1f})}, bytes({0x90, 0x1f}),
             std::nullopt},
        Case{"emptyPayloadChangesNothing", 8080, {"", bytes({0, 0x90, 0x1f})}, "", std::nullopt},
        Case{"otherChannelsAreIgnored", 8080, {bytes({2}) + "two", bytes({0}) + "data"}, "data", std::nullopt},
        Case{"errorTextJoinedInOrder", 80, {bytes({1, 80, 0}), bytes({1}) + "error forwarding ", bytes({1}) + "port 80"},
             "", "error forwarding port 80"},
        Case{"characterSplitAcrossPayloadsSurvives", 80, {bytes({1, 0xe2, 0x80}), bytes({1, 0x94})}, "", "\u2014"},
        Case{"invalidUtf8IsReplaced", 80, {bytes({1, 'a', 0xff, 'b'})}, "", "a\ufffdb"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PortForwardChannels, ErrorTextUpToItsBoundIsKeptAndMoreIsRefused)
{
    PortForwardChannels channels(80);
    // Two halves fill the bound exactly, so a single further byte must throw. The channel byte is
    // not counted, and the text gathered before the throw stays readable.
    const std::string half(PortForwardChannels::errorTextLimitBytes / 2, 'e');
    channels.receive(bytes({1}) + half);
    channels.receive(bytes({1}) + half);
    EXPECT_THROW(channels.receive(bytes({1}) + "x"), std::length_error);
    EXPECT_EQ(channels.errorText(), half + half);
}

} // namespace
