/*
 * Reads a log body on demand, as single lines through nextLine or as batches through nextLines.
 * The first read opens the response; chunks then pass through the splitter until at least one line
 * is complete. An empty batch means the end. End of body, failure and cancellation all go through
 * finish, after which nextLines returns empty batches.
 */
#include "Dorvane/client/PullLogLines.h"

#include "Dorvane/client/StreamDiagnostics.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

#include <stdexcept>

namespace dorvane::client {

namespace asio = boost::asio;

namespace {
bool cancelled(const asio::cancellation_state& state) { return async::isCancelled(state); }

[[noreturn]] void throwCancelled() { throw boost::system::system_error(asio::error::operation_aborted); }
} // namespace

PullLogLines::PullLogLines(Open open, std::shared_ptr<StreamDiagnostics> diagnostics, std::int64_t lineBytes)
    : open_(std::move(open)), diagnostics_(std::move(diagnostics)), splitter_(lineBytes)
{
}

// Cancels the response before dropping it, and discards any buffered bytes, so a last partial line
// must be taken from the splitter beforehand.
void PullLogLines::finish()
{
    finished_ = true;
    if (response_)
        response_.cancel();
    response_ = StreamingResponse();
    chunk_.clear();
    chunkOffset_ = 0;
    splitter_.reset();
}

void PullLogLines::countLines(std::size_t count)
{
    if (diagnostics_ && count > 0)
        diagnostics_->record("log-source", 1, false, static_cast<std::int64_t>(count));
}

asio::awaitable<std::optional<std::string>> PullLogLines::nextLine()
{
    // Only an exhausted batch leads to a new read. Otherwise no read would notice a cancellation,
    // so the other branch checks for it and drops the lines still waiting.
    if (readyNext_ == ready_.size()) {
        auto batch = co_await nextLines();
        ready_ = std::move(batch);
        readyNext_ = 0;
    } else {
        const bool stop = cancelled(co_await asio::this_coro::cancellation_state);
        if (stop) {
            ready_.clear();
            readyNext_ = 0;
            finish();
            throwCancelled();
        }
    }
    std::optional<std::string> line;
    if (readyNext_ < ready_.size())
        line = std::move(ready_[readyNext_++]);
    co_return line;
}

asio::awaitable<std::vector<std::string>> PullLogLines::nextLines()
{
    std::vector<std::string> lines;
    if (finished_)
        co_return lines;
    // Thrown before the guard below exists and outside the try block, so a second caller neither
    // clears the flag nor ends the read in progress.
    if (reading_)
        throw std::logic_error("PullLogLines read while a read is under way");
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
                // This response is not yet in response_, so finish could not reach it and it has
                // to be cancelled here.
                response.cancel();
                throwCancelled();
            }
            response_ = std::move(response);
        }
        for (;;) {
            // Leftover bytes go first: after feed stopped short of an overlong line, the next call
            // resumes at that line and throws without asking for another chunk.
            if (chunkOffset_ < chunk_.size()) {
                chunkOffset_ += splitter_.feed(std::string_view(chunk_).substr(chunkOffset_), lines);
                if (chunkOffset_ == chunk_.size()) {
                    chunk_.clear();
                    chunkOffset_ = 0;
                }
                if (!lines.empty()) {
                    countLines(lines.size());
                    co_return lines;
                }
            }
            auto next = co_await response_.nextChunk();
            if (cancelled(co_await asio::this_coro::cancellation_state))
                throwCancelled();
            if (!next) {
                if (auto last = splitter_.finish())
                    lines.push_back(std::move(*last));
                finish();
                countLines(lines.size());
                co_return lines;
            }
            chunk_ = std::move(*next);
            chunkOffset_ = 0;
        }
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is kept and dealt with
        // below.
        failure = std::current_exception();
    }
    const bool wasCancelled = cancelled(co_await asio::this_coro::cancellation_state);
    finish();
    // Cancellation takes precedence, so a transport error raised while cancelling is reported as
    // operation_aborted.
    if (wasCancelled)
        throwCancelled();
    std::rethrow_exception(failure);
}

} // namespace dorvane::client
