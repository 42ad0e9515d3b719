#include "Dorvane/client/PullLogLines.h"

#include "Dorvane/client/StreamDiagnostics.h"
#include "Dorvane/client/Utf8.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

#include <cstring>
#include <stdexcept>

namespace dorvane::client {

namespace asio = boost::asio;

namespace {
bool cancelled(const asio::cancellation_state& state) { return async::isCancelled(state); }

[[noreturn]] void throwCancelled() { throw boost::system::system_error(asio::error::operation_aborted); }
} // namespace

PullLogLines::PullLogLines(Open open, std::shared_ptr<StreamDiagnostics> diagnostics, std::int64_t lineBytes)
    : open_(std::move(open)), diagnostics_(std::move(diagnostics)), line_(lineBytes)
{
}

void PullLogLines::finish()
{
    finished_ = true;
    if (response_)
        response_.cancel();
    response_ = StreamingResponse();
    chunk_.clear();
    chunkOffset_ = 0;
    line_.partial.clear();
}

std::string PullLogLines::emitLine(const std::string& bytes)
{
    if (diagnostics_)
        diagnostics_->record("log-source", 1, false);
    return decodeUtf8Lossy(bytes);
}

asio::awaitable<std::optional<std::string>> PullLogLines::nextLine()
{
    if (finished_)
        co_return std::nullopt;
    if (reading_)
        throw std::logic_error("PullLogLines::nextLine called while a call is under way");
    reading_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{reading_};

    std::exception_ptr failure;
    try {
        if (cancelled(co_await asio::this_coro::cancellation_state))
            throwCancelled();
        if (!response_) {
            auto response = co_await open_();
            if (cancelled(co_await asio::this_coro::cancellation_state)) {
                response.cancel();
                throwCancelled();
            }
            response_ = std::move(response);
        }
        for (;;) {
            const char* begin = chunk_.data() + chunkOffset_;
            const std::size_t available = chunk_.size() - chunkOffset_;
            if (const void* lf = std::memchr(begin, '\n', available)) {
                const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
                line_.append(std::string_view(begin, length));
                chunkOffset_ += length + 1;
                auto text = emitLine(line_.take());
                if (cancelled(co_await asio::this_coro::cancellation_state))
                    throwCancelled();
                co_return text;
            }
            line_.append(std::string_view(begin, available));
            chunk_.clear();
            chunkOffset_ = 0;
            auto next = co_await response_.nextChunk();
            if (cancelled(co_await asio::this_coro::cancellation_state))
                throwCancelled();
            if (!next) {
                auto last = line_.take();
                finish();
                if (last.empty())
                    co_return std::nullopt;
                co_return emitLine(last);
            }
            chunk_ = std::move(*next);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    const bool wasCancelled = cancelled(co_await asio::this_coro::cancellation_state);
    finish();
    if (wasCancelled)
        throwCancelled();
    std::rethrow_exception(failure);
}

} // namespace dorvane::client
