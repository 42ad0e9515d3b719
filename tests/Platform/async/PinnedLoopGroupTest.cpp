#include "Platform/async/PinnedLoopGroup.h"

#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using dorvane::async::PinnedLoopGroup;

namespace {

std::thread::id threadOf(asio::io_context& loop)
{
    std::promise<std::thread::id> id;
    asio::post(loop, [&] { id.set_value(std::this_thread::get_id()); });
    return id.get_future().get();
}

} // namespace

// A stream keeps one thread for all its work, and the streams are spread over every loop in turn.
TEST(PinnedLoopGroup, EachLoopRunsOnOneThreadOfItsOwnAndLoopsAreHandedOutInTurn)
{
    PinnedLoopGroup group(3);
    std::vector<asio::io_context*> loops;
    for (int i = 0; i < 6; ++i)
        loops.push_back(&group.next());
    EXPECT_EQ(loops[0], loops[3]);
    EXPECT_EQ(loops[2], loops[5]);
    std::set<std::thread::id> threads;
    for (int i = 0; i < 3; ++i) {
        const auto first = threadOf(*loops[i]);
        for (int again = 0; again < 5; ++again)
            EXPECT_EQ(threadOf(*loops[i]), first);
        threads.insert(first);
    }
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(PinnedLoopGroup, ShutdownJoinsAndCanBeRepeated)
{
    PinnedLoopGroup group(2);
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i)
        asio::post(group.next(), [&] { ++ran; });
    while (ran.load() < 10)
        std::this_thread::yield();
    group.shutdown();
    group.shutdown();
    EXPECT_EQ(ran.load(), 10);
}
