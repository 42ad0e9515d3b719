// The events of one port forward, from the listener's tasks on any thread to one consumer.
#pragma once

#include "Dorvane/streaming/PortForwardEvent.h"

#include <boost/asio/awaitable.hpp>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace dorvane::streaming {

// Unbounded: the events are few and small and the consumer drains them continuously; none is ever
// dropped or reordered.
class PortForwardEventStream {
public:
    PortForwardEventStream() = default;
    PortForwardEventStream(const PortForwardEventStream&) = delete;
    PortForwardEventStream& operator=(const PortForwardEventStream&) = delete;

    // Any thread. Ignored once the stream is finished.
    void push(PortForwardEvent event);
    // Any thread. The consumer still gets what was pushed before.
    void finish();

    // The next event, or none once the stream is finished and drained. One consumer at a time; it
    // resumes on its own executor, and its cancellation ends the wait with operation_aborted.
    boost::asio::awaitable<std::optional<PortForwardEvent>> next();

private:
    std::optional<PortForwardEvent> take(std::function<void()> wakeIfEmpty, bool& finished);
    void wakeConsumer(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::deque<PortForwardEvent> queue_;
    bool finished_ = false;
    std::function<void()> wake_; // set while the consumer waits
};

} // namespace dorvane::streaming
