#include "Platform/async/EventLoopGroup.h"

#include "Platform/log/Log.h"

#include <boost/asio/strand.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace dorvane::async {

EventLoopGroup::EventLoopGroup(std::size_t threads)
    : context_(static_cast<int>(std::max<std::size_t>(threads, 1))), work_(context_.get_executor())
{
    threads_.reserve(std::max<std::size_t>(threads, 1));
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        threads_.emplace_back([this] {
            // A handler that escapes with an exception must not take the whole group down.
            for (;;) {
                try {
                    context_.run();
                    return;
                } catch (const std::exception& error) {
                    log::logger("async").fault(std::string("unhandled error on the event loop: ") + error.what());
                }
            }
        });
    }
}

EventLoopGroup::~EventLoopGroup() { shutdown(); }

EventLoopGroup& EventLoopGroup::shared()
{
    // OpenSSL registers its exit-time cleanup when first used. Starting it before the group makes
    // that cleanup run after the group's threads have ended, not while they may still use it.
    OPENSSL_init_ssl(0, nullptr);
    static EventLoopGroup group(sharedThreadCount());
    return group;
}

std::size_t EventLoopGroup::sharedThreadCount()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 4);
}

boost::asio::any_io_executor EventLoopGroup::makeStrand() { return boost::asio::make_strand(context_.get_executor()); }

bool EventLoopGroup::isInGroupThread() const
{
    const auto self = std::this_thread::get_id();
    return std::any_of(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == self; });
}

void EventLoopGroup::shutdown()
{
    if (isInGroupThread())
        throw std::logic_error("an event-loop group cannot shut itself down from its own thread");
    work_.reset();
    context_.stop();
    for (auto& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    threads_.clear();
}

} // namespace dorvane::async
