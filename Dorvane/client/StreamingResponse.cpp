#include "Dorvane/client/StreamingResponse.h"

#include "Dorvane/client/HttpClient.h"
#include "Platform/async/RunOn.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace dorvane::client {

namespace asio = boost::asio;

struct StreamingResponse::State {
    std::shared_ptr<HttpExchange> exchange;
    asio::any_io_executor strand;
    std::unique_ptr<asio::steady_timer> deadline;

    ~State()
    {
        if (deadline)
            deadline->cancel();
    }
};

StreamingResponse::StreamingResponse(std::shared_ptr<HttpExchange> exchange, asio::any_io_executor strand,
                                     std::optional<std::chrono::steady_clock::time_point> deadline)
    : state_(std::make_shared<State>())
{
    state_->exchange = std::move(exchange);
    state_->strand = strand;
    if (deadline) {
        state_->deadline = std::make_unique<asio::steady_timer>(strand, *deadline);
        std::weak_ptr<State> weak = state_;
        state_->deadline->async_wait([weak](boost::system::error_code error) {
            if (error)
                return;
            if (auto state = weak.lock())
                state->exchange->abandon(true);
        });
    }
}

unsigned StreamingResponse::status() const { return state_->exchange->status(); }

const asio::any_io_executor& StreamingResponse::executor() const { return state_->strand; }

const HeaderList& StreamingResponse::headers() const { return state_->exchange->headers(); }

asio::awaitable<std::optional<std::string>> StreamingResponse::nextChunk() const
{
    auto read = [](std::shared_ptr<State> state) -> asio::awaitable<std::optional<std::string>> {
        co_return co_await state->exchange->readChunk(maximumChunkBytes);
    };
    // A reader already on the response's executor reads in place: no hand-off per read.
    if (co_await asio::this_coro::executor == state_->strand)
        co_return co_await read(state_);
    co_return co_await async::runOn(state_->strand, read(state_));
}

void StreamingResponse::cancel() const
{
    if (!state_)
        return;
    asio::dispatch(state_->strand, [state = state_] { state->exchange->abandon(); });
}

} // namespace dorvane::client
