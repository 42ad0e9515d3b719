/*
 * Checks the arithmetic of Backoff apart from its randomness: delay is asked for given failure
 * counts, next runs with a jitter source that returns a fixed value, and randomJitter is sampled
 * by itself. Nothing here sleeps; the durations are only compared.
 */
#include "Platform/async/Backoff.h"

#include <gtest/gtest.h>

#include <vector>

using dorvane::async::Backoff;
using namespace std::chrono_literals;

namespace {

constexpr Backoff::Policy policy{500ms, 30s, 250ms};

TEST(Backoff, DoublesFromTheFirstPauseUpToTheCap)
{
    const Backoff backoff(policy);
    struct Case {
        int failures;
        Backoff::Duration pause;
    };
    // Three failures double 500ms twice, to 2s. Seven would reach 32s, so the 30s cap applies, and
    // it must still hold at 1000, where unbounded doubling would overflow.
    for (const Case& c : {Case{0, 500ms}, Case{1, 500ms}, Case{2, 1s}, Case{3, 2s}, Case{6, 16s}, Case{7, 30s},
                          Case{8, 30s}, Case{1000, 30s}})
        EXPECT_EQ(backoff.delay(c.failures), c.pause) << c.failures;
}

TEST(Backoff, AddsTheJitterDrawnUpToItsLimitAndStartsAgainAfterAReset)
{
    std::vector<Backoff::Duration> limits;
    Backoff backoff(policy, [&](Backoff::Duration limit) {
        limits.push_back(limit);
        return 100ms;
    });
    EXPECT_EQ(backoff.next(), 600ms);
    // Only the pause doubles, not the jitter: 1s + 100ms.
    EXPECT_EQ(backoff.next(), 1100ms);
    EXPECT_EQ(backoff.failures(), 2);
    backoff.reset();
    EXPECT_EQ(backoff.next(), 600ms);
    EXPECT_EQ(limits, (std::vector<Backoff::Duration>{250ms, 250ms, 250ms}));
}

TEST(Backoff, TheRandomJitterStaysWithinItsLimit)
{
    for (int i = 0; i < 200; ++i) {
        const auto jitter = Backoff::randomJitter(250ms);
        EXPECT_GE(jitter, 0ms);
        EXPECT_LE(jitter, 250ms);
    }
    EXPECT_EQ(Backoff::randomJitter(0ms), 0ms);
}

} // namespace
