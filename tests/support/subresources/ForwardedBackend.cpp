/*
 * Runs one coroutine per direction on the socket's executor. readLoop() moves what the socket
 * yields into fromBackend_, where receive() takes it, and writeLoop() drains what send() put into
 * toBackend_. Both draw on one mutex-guarded pool of strings, as chunks are filled on one loop and
 * released on the other. Shutdown is close(), then join().
 */
#include "tests/support/subresources/ForwardedBackend.h"
#include "tests/support/async/NoThrow.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace kubetest {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;


// Chunks in flight both ways, and one being read and one written on each side.
constexpr std::size_t keptBackendSpares = 2 * (ForwardedBackend::inFlightBytes / ForwardedBackend::readBytes) + 4;

std::size_t bytesOf(const std::string& chunk) { return chunk.size(); }

// Counts a loop off once everything in it, its last wake-up of the other side included, is done.
struct Ended {
    std::latch& running;
    ~Ended() { running.count_down(); }
};

}  // namespace

ForwardedBackend::ForwardedBackend(std::unique_ptr<tcp::socket> socket)
    : socket_(std::move(socket)), fromBackend_(Queue::create(inFlightBytes, bytesOf)),
      toBackend_(Queue::create(inFlightBytes, bytesOf)) {}

std::shared_ptr<ForwardedBackend> ForwardedBackend::start(std::unique_ptr<tcp::socket> socket) {
    auto backend = std::make_shared<ForwardedBackend>(std::move(socket));
    auto executor = backend->socket_->get_executor();
    asio::co_spawn(executor, [backend]() { return backend->readLoop(); }, asio::detached);
    asio::co_spawn(executor, [backend]() { return backend->writeLoop(); }, asio::detached);
    return backend;
}

asio::awaitable<void> ForwardedBackend::readLoop() {
    auto self = shared_from_this();
    // Declared after `self`, so it is destroyed first and the latch it counts down still exists.
    const Ended ended{running_};
    for (;;) {
        std::string chunk = takeSpare();
        chunk.resize(1 + readBytes);
        boost::system::error_code ec;
        const std::size_t n = co_await socket_->async_read_some(asio::buffer(chunk.data() + 1, readBytes), noThrow(ec));
        if (ec) break;
        // The payload starts at index 1: a read of 10 bytes leaves a chunk of 11.
        chunk.resize(1 + n);
        if (!co_await fromBackend_->put(std::move(chunk))) co_return;
    }
    // The backend ended its side, or the socket was closed.
    fromBackend_->finish();
}

asio::awaitable<void> ForwardedBackend::writeLoop() {
    auto self = shared_from_this();
    const Ended ended{running_};
    while (auto chunk = co_await toBackend_->next()) {
        boost::system::error_code ec;
        co_await asio::async_write(*socket_, asio::buffer(*chunk), noThrow(ec));
        if (ec) break;
        giveBack(std::move(*chunk));
    }
    // Later sends are refused rather than queued for a socket that takes nothing.
    toBackend_->abandon();
}

asio::awaitable<std::optional<std::string>> ForwardedBackend::receive() { return fromBackend_->next(); }

asio::awaitable<bool> ForwardedBackend::send(std::string_view data) {
    std::string chunk = takeSpare();
    // Copied during the call itself, as send() is no coroutine, so the caller's view need not
    // outlive it.
    chunk.assign(data);
    return toBackend_->put(std::move(chunk));
}

void ForwardedBackend::close() {
    toBackend_->finish();
    // The socket is touched only on its own executor. Shutting it down makes a pending read fail,
    // which ends readLoop().
    asio::post(socket_->get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->socket_->shutdown(tcp::socket::shutdown_both, ignored);
        self->socket_->close(ignored);
    });
}

// Waits for both loops, so it must not run on the backend loop's own thread, which has to finish
// them.
void ForwardedBackend::join() { running_.wait(); }

std::string ForwardedBackend::takeSpare() {
    std::scoped_lock lock(spareMutex_);
    if (spare_.empty()) return {};
    std::string chunk = std::move(spare_.back());
    spare_.pop_back();
    return chunk;
}

void ForwardedBackend::giveBack(std::string storage) {
    std::scoped_lock lock(spareMutex_);
    // The limit works out at 2 * (262,144 / 65,362) + 4 = 12 strings; storage beyond that is
    // simply freed.
    if (spare_.size() < keptBackendSpares) spare_.push_back(std::move(storage));
}

}  // namespace kubetest
