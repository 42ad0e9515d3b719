// The hand-over between the readers of a pod's log streams and the main thread: records and state
// changes go into one lock-guarded bounded ring; the consumer is woken by a signal that keeps only
// one undelivered wake-up, so any number of pushes between two wake-ups costs the main thread one.
#pragma once

#include "Dorvane/logs/LogConnectionState.h"
#include "Dorvane/logs/LogRecordBuffer.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace dorvane::logs {

class BoundedLogMailbox : public std::enable_shared_from_this<BoundedLogMailbox> {
public:
    struct Taken {
        std::vector<LogRecord> records;
        std::int64_t dropped = 0;
        std::map<std::string, std::int64_t> losses;
        std::map<std::string, LogConnectionState> states;
    };

    /// An open mailbox for these containers, whose signals wake a consumer on `consumer` (serial).
    static std::shared_ptr<BoundedLogMailbox> create(std::set<std::string> containers,
                                                     boost::asio::any_io_executor consumer);

    /// Any thread: the records of one received chunk, oldest first. Dropped once closed; else kept
    /// (the ring pushes out its oldest), then one signal for the whole batch.
    void push(std::vector<LogRecord> records);
    /// Any thread. Ignored once closed or for a container this mailbox does not serve.
    void setState(LogConnectionState state, const std::string& container);

    /// Consumer side (one thread): everything received since the last take.
    Taken take();
    /// No more records or states; what is held is discarded and the signals end.
    void close();
    /// The readers' end: no more input, but what is held stays for the consumer's last take.
    void closeInput();
    bool isClosed() const;

    /// On the consumer's executor: waits for the next signal; false once the signals have ended and
    /// none is left undelivered. Cancellation ends the wait with operation_aborted.
    boost::asio::awaitable<bool> nextSignal();

private:
    BoundedLogMailbox(std::set<std::string> containers, boost::asio::any_io_executor consumer);
    void raise();
    void endSignals();
    void wakeConsumer();

    mutable std::mutex mutex_;
    LogRecordBuffer buffer_;
    LogRecordBuffer spare_; // the consumer's only, outside the lock
    bool closed_ = false;
    std::map<std::string, LogConnectionState> states_;
    const std::set<std::string> containers_;

    std::atomic<bool> pending_{false};
    std::atomic<bool> ended_{false};
    boost::asio::any_io_executor consumer_;
    boost::asio::steady_timer* waiting_ = nullptr; // the consumer's wait, on its executor only
};

} // namespace dorvane::logs
