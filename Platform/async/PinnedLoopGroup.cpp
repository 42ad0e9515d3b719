#include "Platform/async/PinnedLoopGroup.h"

#include "Platform/async/EventLoopGroup.h"
#include "Platform/log/Log.h"

#include <boost/asio/executor_work_guard.hpp>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

namespace dorvane::async {

namespace asio = boost::asio;

namespace {
thread_local asio::io_context* sharedLoop = nullptr;
} // namespace

struct PinnedLoopGroup::Loop {
    // A concurrency hint of 1 tells the scheduler that one thread runs it.
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread;
};

PinnedLoopGroup::PinnedLoopGroup(std::size_t loops) : PinnedLoopGroup(loops, false) {}

PinnedLoopGroup::PinnedLoopGroup(std::size_t loops, bool processWide)
{
    const auto count = std::max<std::size_t>(loops, 1);
    loops_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto loop = std::make_unique<Loop>();
        loop->thread = std::thread([context = &loop->context, processWide] {
            if (processWide)
                sharedLoop = context;
            // A handler that escapes with an exception must not end the loop of every stream on it.
            for (;;) {
                try {
                    context->run();
                    return;
                } catch (const std::exception& error) {
                    log::logger("async").fault(std::string("unhandled error on a stream loop: ") + error.what());
                }
            }
        });
        loops_.push_back(std::move(loop));
    }
}

PinnedLoopGroup::~PinnedLoopGroup() { shutdown(); }

PinnedLoopGroup& PinnedLoopGroup::shared()
{
    // Made after the shared group (and so after OpenSSL's set-up), so that it is stopped before it.
    EventLoopGroup::shared();
    static PinnedLoopGroup group(EventLoopGroup::sharedThreadCount(), true);
    return group;
}

asio::io_context* PinnedLoopGroup::sharedLoopOfThisThread() { return sharedLoop; }

asio::io_context& PinnedLoopGroup::next()
{
    return loops_[turn_.fetch_add(1, std::memory_order_relaxed) % loops_.size()]->context;
}

void PinnedLoopGroup::shutdown()
{
    const auto self = std::this_thread::get_id();
    for (const auto& loop : loops_)
        if (loop->thread.get_id() == self)
            throw std::logic_error("a stream loop cannot shut its group down from its own thread");
    for (const auto& loop : loops_) {
        loop->work.reset();
        loop->context.stop();
    }
    for (const auto& loop : loops_)
        if (loop->thread.joinable())
            loop->thread.join();
}

} // namespace dorvane::async
