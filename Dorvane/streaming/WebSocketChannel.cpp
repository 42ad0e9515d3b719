/*
 * Passes each channel operation to the shared Impl on the Impl's own executor. A caller already
 * running there awaits the operation directly; otherwise runOn carries it over and brings the
 * result back. The small coroutines below take the shared_ptr by value, so their frames own the
 * Impl until the operation ends.
 */
#include "Dorvane/streaming/WebSocketChannel.h"

#include "Platform/async/RunOn.h"
#include "Dorvane/streaming/WebSocketChannelImpl.h"

namespace dorvane::streaming {

namespace asio = boost::asio;

namespace {

// Each operation holds the inside alive while it runs, wherever its caller resumes.
asio::awaitable<std::optional<WebSocketMessage>> readHere(std::shared_ptr<WebSocketChannel::Impl> impl,
                                                          std::string reuse)
{
    co_return co_await impl->read(std::move(reuse));
}

// The result says nothing and both branches of write drop it. The payload is a view, so no bytes
// are copied here.
asio::awaitable<bool> writeHere(std::shared_ptr<WebSocketChannel::Impl> impl, std::string_view payload)
{
    co_await impl->write(payload);
    co_return true;
}

asio::awaitable<bool> closeHere(std::shared_ptr<WebSocketChannel::Impl> impl, std::uint16_t code)
{
    co_await impl->close(code);
    co_return true;
}

} // namespace

WebSocketChannel::WebSocketChannel(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Operations still pending hold their own reference to the Impl, so they end with an error instead
// of losing it under them.
WebSocketChannel::~WebSocketChannel() { impl_->abort(); }

// The body starts only when awaited, so the channel must still exist at that moment; once readHere
// has its copy of the pointer, no member is touched again.
asio::awaitable<std::optional<WebSocketMessage>> WebSocketChannel::read(std::string reuse)
{
    if (impl_->runningHere())
        co_return co_await readHere(impl_, std::move(reuse));
    // Named: GCC 12 destroys a temporary inside a co_await expression twice.
    auto operation = async::runOn(impl_->executor(), readHere(impl_, std::move(reuse)));
    co_return co_await std::move(operation);
}

asio::awaitable<void> WebSocketChannel::write(std::string_view payload)
{
    if (impl_->runningHere())
        co_await writeHere(impl_, payload);
    else {
        auto operation = async::runOn(impl_->executor(), writeHere(impl_, payload));
        co_await std::move(operation);
    }
}

asio::awaitable<void> WebSocketChannel::close(std::uint16_t code)
{
    if (impl_->runningHere())
        co_await closeHere(impl_, code);
    else {
        auto operation = async::runOn(impl_->executor(), closeHere(impl_, code));
        co_await std::move(operation);
    }
}

void WebSocketChannel::abort() { impl_->abort(); }

std::optional<WebSocketCloseFrame> WebSocketChannel::closeReceived() const { return impl_->closeReceived(); }

asio::any_io_executor WebSocketChannel::executor() const { return impl_->executor(); }

const std::string& WebSocketChannel::endpoint() const { return impl_->endpoint(); }

} // namespace dorvane::streaming
