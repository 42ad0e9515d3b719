// An open streamed response (a watch, a log): its head has arrived with a 2xx status and its body is
// read chunk by chunk, on one connection of its own.
#pragma once

#include "Dorvane/client/HttpRequest.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace dorvane::client {

class HttpExchange;

class StreamingResponse {
public:
    StreamingResponse() = default;
    // Takes an exchange opened on `strand`; a `deadline` abandons the exchange when it passes.
    StreamingResponse(std::shared_ptr<HttpExchange> exchange, boost::asio::any_io_executor strand,
                      std::optional<std::chrono::steady_clock::time_point> deadline);

    unsigned status() const;
    // The strand its reads run on: a reader running there waits for no other thread between reads.
    const boost::asio::any_io_executor& executor() const;
    const HeaderList& headers() const;

    // What one chunk may hold: a gzip-coded read inflates at most this far, so that the line limit
    // of the reader above is checked long before a small compressed read could fill memory.
    static constexpr std::size_t maximumChunkBytes = 256 * 1024;

    // The next chunk of the body (decoded from gzip when so coded; one byte more than
    // maximumChunkBytes at most); none at its end. The read runs on the response's executor and
    // resumes on the caller's (a caller already there reads in place, without a hand-off). Fails with HttpClientError when the connection breaks or the deadline
    // passed, or with cancellation when the caller is cancelled.
    boost::asio::awaitable<std::optional<std::string>> nextChunk() const;

    // Closes the connection; callable from any thread, more than once.
    void cancel() const;

    explicit operator bool() const { return state_ != nullptr; }

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace dorvane::client
