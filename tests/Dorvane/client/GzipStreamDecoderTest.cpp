#include "Dorvane/client/GzipStreamDecoder.h"

#include "Dorvane/client/HttpClientError.h"
#include "tests/support/Gzip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using dorvane::client::GzipStreamDecoder;
using dorvane::client::HttpClientError;

namespace {

std::string sampleText(std::size_t lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += "{\"type\":\"MODIFIED\",\"object\":{\"n\":" + std::to_string(i) + "}}\n";
    return text;
}

} // namespace

TEST(GzipStreamDecoder, CappedReadsKeepWhatTheyDidNotInflateYet)
{
    // Two members, as a server that flushes a new member per batch sends them.
    const std::string first = sampleText(1500);
    const std::string second = std::string(100000, 'x') + "\n";
    const std::string coded = kubetest::gzipCompress(first) + kubetest::gzipCompress(second);
    struct Case {
        std::size_t chunk; // bytes handed over per network read
        std::size_t cap;
        bool drained = true; // what was held back is taken before the next read is fed
    };
    for (auto [chunk, cap, drained] : std::initializer_list<Case>{
             {coded.size(), 1000},  // one read holding everything, inflated a little at a time
             {7, 3},
             {4096, 65536},
             {1, SIZE_MAX},
             {4096, 1000, false}, // reads fed while earlier input is still held
             {333, 65536, false},
         }) {
        GzipStreamDecoder decoder;
        std::string decoded;
        std::size_t largest = 0;
        auto take = [&](std::string piece) {
            largest = std::max(largest, piece.size());
            decoded += piece;
        };
        for (std::size_t at = 0; at < coded.size(); at += chunk) {
            take(decoder.feed(std::string_view(coded).substr(at, chunk), cap));
            while (drained && decoder.hasPending())
                take(decoder.feed({}, cap));
        }
        while (decoder.hasPending())
            take(decoder.feed({}, cap));
        EXPECT_NO_THROW(decoder.finish()) << chunk << "/" << cap;
        EXPECT_EQ(decoded.size(), first.size() + second.size()) << chunk << "/" << cap;
        EXPECT_TRUE(decoded == first + second) << chunk << "/" << cap;
        if (cap != SIZE_MAX) {
            EXPECT_LE(largest, cap + 1) << chunk << "/" << cap;
        }
    }
}

TEST(GzipStreamDecoder, BadDataAndAnEarlyEndAreProtocolErrors)
{
    const std::string coded = kubetest::gzipCompress(sampleText(100));
    GzipStreamDecoder garbage;
    try {
        garbage.feed("not gzip at all", 1024);
        ADD_FAILURE() << "garbage was inflated";
    } catch (const HttpClientError& error) {
        EXPECT_EQ(error.kind(), HttpClientError::Kind::protocol);
        EXPECT_EQ(error.description(), "The response body is not valid gzip data.");
    }

    GzipStreamDecoder truncated;
    truncated.feed(std::string_view(coded).substr(0, coded.size() - 10), SIZE_MAX);
    EXPECT_THROW(truncated.finish(), HttpClientError);
}
