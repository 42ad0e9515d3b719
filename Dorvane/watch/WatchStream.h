// A Kubernetes watch as a bounded stream of decoded lines.
//
// The opener returns at once. A reader task on the event-loop group sends the streamed GET, cuts
// the body into LF-separated lines (at most `lineBytes` each), decodes them and queues the elements
// of each received chunk as one batch ("watch-source"); a relay task moves the batches into the
// returned queue ("watch-deadline"), and a deadline task fails the stream when the server keeps it
// open 30 s past its timeout. Both queues hold `watchEvents` batches, each no larger than one read.
// A consumer that falls behind holds the reader back: it stops reading the socket and TCP slows the
// server down, so a burst delays events but never ends the stream. Dropping the returned reader, or
// cancelling the task that awaits it, stops all three tasks.
#pragma once

#include "Dorvane/client/StreamDiagnostics.h"
#include "Dorvane/client/TransportFailure.h"
#include "Platform/async/QueueReader.h"
#include "Platform/async/DetachedTask.h"
#include "Dorvane/watch/WatchClient.h"
#include "Platform/async/Clock.h"
#include "Dorvane/watch/WatchStreamCancellation.h"
#include "Dorvane/watch/WatchStreamDeadline.h"
#include "Dorvane/watch/WatchTable.h"
#include "Platform/async/CancellationError.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::watch {

// The request of one watch, as the opener sends it.
struct WatchRequest {
    Query query;                  // with "watch" = "1" and "timeoutSeconds" clamped to 1...540
    std::int64_t timeoutSeconds;  // the clamped timeout
    std::chrono::seconds deadlineDuration() const { return std::chrono::seconds(timeoutSeconds + 30); }
};

// Sets "watch" and bounds "timeoutSeconds" (540 when absent or not a decimal integer).
WatchRequest prepareWatchRequest(Query query);

// Where the stream's tasks run and how its deadline waits; tests replace both.
struct WatchStreamEnvironment {
    std::function<boost::asio::any_io_executor()> makeStrand; // a new serial executor per task
    async::Clock clock;

    static const WatchStreamEnvironment& standard();
};

// The decoded elements of one received chunk, in stream order.
template <typename T>
using WatchBatch = std::vector<T>;
template <typename T>
using WatchBatches = async::QueueReader<WatchBatch<T>>;

namespace detail {

// Waits for room and hands `batch` over, counting each element; false when the stream has ended
// (the consumer went, or the task was cancelled).
template <typename T>
boost::asio::awaitable<bool> handOver(async::BoundedQueue<WatchBatch<T>>& queue, WatchBatch<T> batch,
                                      const std::shared_ptr<client::StreamDiagnostics>& diagnostics,
                                      const char* stage)
{
    const std::size_t elements = batch.size();
    bool handed = false;
    std::size_t held = 0;
    try {
        handed = co_await queue.put(std::move(batch), &held);
    } catch (...) {
        co_return false;
    }
    if (handed && diagnostics)
        for (std::size_t i = 0; i < elements; ++i)
            diagnostics->record(stage, std::int64_t(held), false);
    co_return handed;
}

template <typename T>
boost::asio::awaitable<void> readWatchBody(std::shared_ptr<WatchClient> client, std::string path, Query query,
                                           std::string accept, std::chrono::steady_clock::time_point deadline,
                                           std::function<T(std::string_view)> decode,
                                           std::shared_ptr<async::BoundedQueue<WatchBatch<T>>> queue)
{
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    const auto cancelled = [&] { return cancellation.cancelled() != boost::asio::cancellation_type::none; };
    const auto diagnostics = client->diagnostics();
    const std::int64_t lineLimit = client->limits().lineBytes;

    std::unique_ptr<WatchResponse> response;
    try {
        response = co_await client->openStreamingResponse(std::move(path), std::move(query), std::move(accept),
                                                          deadline);
    } catch (...) {
        auto error = std::current_exception();
        queue->finish(cancelled() || async::isCancellationError(error) ? async::cancellationError() : error);
        co_return;
    }

    std::string partial;
    for (;;) {
        std::optional<std::string> chunk;
        try {
            chunk = co_await response->readChunk();
        } catch (...) {
            queue->finish(cancelled() ? async::cancellationError() : std::current_exception());
            co_return;
        }
        if (!chunk) {
            queue->finish(partial.empty() ? nullptr
                                          : std::make_exception_ptr(client::TransportFailure::incompleteWatchLine()));
            co_return;
        }
        if (cancelled()) {
            queue->finish(async::cancellationError());
            co_return;
        }
        // Every complete line of the chunk, decoded into one batch; a failure ends the stream after
        // the lines before it.
        WatchBatch<T> batch;
        std::exception_ptr failure;
        std::string_view rest(*chunk);
        while (!failure) {
            const auto lf = rest.find('\n');
            if (lf == std::string_view::npos) {
                if (std::int64_t(partial.size() + rest.size()) > lineLimit)
                    failure = std::make_exception_ptr(client::TransportFailure::lineTooLarge(lineLimit));
                else
                    partial.append(rest);
                break;
            }
            if (std::int64_t(partial.size() + lf) > lineLimit) {
                failure = std::make_exception_ptr(client::TransportFailure::lineTooLarge(lineLimit));
                break;
            }
            // Scanned in place: only a line cut by a chunk boundary is copied.
            std::string_view line = rest.substr(0, lf);
            std::string joined;
            if (!partial.empty()) {
                joined = std::move(partial);
                partial.clear();
                joined.append(line);
                line = joined;
            }
            rest.remove_prefix(lf + 1);
            if (line.empty())
                continue;
            try {
                batch.push_back(decode(line));
            } catch (...) {
                failure = cancelled() ? async::cancellationError() : std::current_exception();
            }
        }
        if (!batch.empty() && !co_await handOver<T>(*queue, std::move(batch), diagnostics, "watch-source")) {
            queue->finish(async::cancellationError());
            co_return;
        }
        if (failure) {
            queue->finish(failure);
            co_return;
        }
    }
}

// The next batch of `source` for a relay into `output`; none once the source has ended or failed,
// `output` then finished the same way (a failure while cancelled as the cancellation).
template <typename T, typename Output>
boost::asio::awaitable<std::optional<WatchBatch<T>>> nextOrFinish(WatchBatches<T>& source, Output& output,
                                                                  const boost::asio::cancellation_state& cancellation)
{
    std::optional<WatchBatch<T>> batch;
    try {
        batch = co_await source.next();
    } catch (...) {
        const bool cancelled = cancellation.cancelled() != boost::asio::cancellation_type::none;
        output.finish(cancelled ? async::cancellationError() : std::current_exception());
        co_return std::nullopt;
    }
    if (!batch)
        output.finish();
    co_return batch;
}

template <typename T>
boost::asio::awaitable<void> relayWatchElements(WatchBatches<T> source,
                                                std::shared_ptr<async::BoundedQueue<WatchBatch<T>>> output,
                                                std::shared_ptr<client::StreamDiagnostics> diagnostics)
{
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    for (;;) {
        auto batch = co_await nextOrFinish(source, *output, cancellation);
        if (!batch)
            co_return;
        if (cancellation.cancelled() != boost::asio::cancellation_type::none) {
            output->finish(async::cancellationError());
            co_return;
        }
        if (!co_await handOver<T>(*output, std::move(*batch), diagnostics, "watch-deadline"))
            co_return;
    }
}

template <typename T>
boost::asio::awaitable<void> expireWatch(async::Clock clock, async::Clock::Duration after,
                                         std::shared_ptr<async::BoundedQueue<WatchBatch<T>>> output)
{
    try {
        co_await clock.sleep(after);
    } catch (...) {
        co_return;
    }
    const auto state = co_await boost::asio::this_coro::cancellation_state;
    if (state.cancelled() != boost::asio::cancellation_type::none)
        co_return;
    output->finish(std::make_exception_ptr(WatchStreamDeadline::Expired()));
}

} // namespace detail

// Opens a watch of `path`; `decode` turns one line into an element or throws.
template <typename T>
WatchBatches<T> openWatchStream(std::shared_ptr<WatchClient> client, std::string path, Query query,
                               std::string accept, std::function<T(std::string_view)> decode,
                               const WatchStreamEnvironment& environment = WatchStreamEnvironment::standard())
{
    auto request = prepareWatchRequest(std::move(query));
    const auto now = environment.clock.now();
    const auto deadline = now + request.deadlineDuration();
    const std::int64_t capacity = client->limits().watchEvents;
    auto diagnostics = client->diagnostics();

    auto sourceQueue = async::BoundedQueue<WatchBatch<T>>::create(std::size_t(capacity));
    auto reader = async::DetachedTask::spawn(environment.makeStrand(),
                                             detail::readWatchBody<T>(client, std::move(path), std::move(request.query),
                                                                      std::move(accept), deadline, std::move(decode),
                                                                      sourceQueue),
                                             "watch-source");
    sourceQueue->onTermination([reader] { reader->cancel(); });

    auto output = async::BoundedQueue<WatchBatch<T>>::create(std::size_t(capacity));
    auto cancellation = std::make_shared<WatchStreamCancellation>([reader] { reader->cancel(); });
    output->onTermination([cancellation] { cancellation->cancelAll(); });
    cancellation->add(async::DetachedTask::spawn(
        environment.makeStrand(),
        detail::relayWatchElements<T>(WatchBatches<T>(sourceQueue), output, diagnostics), "watch-deadline"));
    cancellation->add(async::DetachedTask::spawn(
        environment.makeStrand(), detail::expireWatch<T>(environment.clock, request.deadlineDuration(), output),
        "watch deadline"));
    return WatchBatches<T>(output);
}

// The watch of server-side Tables used by the CRD catalogue watch.
WatchBatches<TableWatchEvent> openTableWatchStream(
    std::shared_ptr<WatchClient> client, std::string path, Query query, std::string accept,
    const WatchStreamEnvironment& environment = WatchStreamEnvironment::standard());

} // namespace dorvane::watch
