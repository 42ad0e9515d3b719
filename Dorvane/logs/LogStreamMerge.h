// The readers of one capture: one producer per container, each on a stream loop of its own (one
// thread, where its connection lives too), reading its log stream a chunk at a time, decoding and
// levelling every line there, and pushing the records into one shared mailbox that the buffer model
// drains on the main thread.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/PullLogLines.h"
#include "Dorvane/logs/BoundedLogMailbox.h"

#include <boost/asio/any_io_executor.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dorvane::async {
class DetachedTask;
}

namespace dorvane::logs {

class LogStreamMerge {
public:
    struct Input {
        std::string container;
        client::Query query;
    };
    /// Makes the unopened line reader of one container, to be read on `loop` (serial); `onOpen` runs
    /// there once the response head has arrived with a 2xx status.
    using MakeStream =
        std::function<client::PullLogLines(const std::string& container, const client::Query& query,
                                           boost::asio::any_io_executor loop, std::function<void()> onOpen)>;

    /// Starts the producers at once, each on the next loop of the process-wide stream loops. With
    /// `namedRecords` every record carries its container's name (and weighs it); without, none does.
    LogStreamMerge(std::vector<Input> inputs, LogConnectionState openedState, bool namedRecords, MakeStream makeStream,
                   boost::asio::any_io_executor consumer);
    /// Cancels the producers and closes the mailbox.
    ~LogStreamMerge();
    LogStreamMerge(const LogStreamMerge&) = delete;
    LogStreamMerge& operator=(const LogStreamMerge&) = delete;

    const std::shared_ptr<BoundedLogMailbox>& mailbox() const { return mailbox_; }
    /// Any thread; the producers stop at their next wait without reporting a state.
    void cancelProducers();
    /// True once every producer has returned (the mailbox's input is then closed).
    bool producersEnded() const { return remaining_->load() == 0; }

private:
    std::shared_ptr<BoundedLogMailbox> mailbox_;
    std::shared_ptr<std::atomic<std::size_t>> remaining_;
    std::vector<std::shared_ptr<async::DetachedTask>> producers_;
};

/// The log query of one container of a source (keys sent in sorted order).
client::Query makeLogQuery(const struct LogSource& source, const std::string& container);
/// "/api/v1/namespaces/<namespace>/pods/<pod>/log"; the client's bad-URL error for a name that is not
/// a single path segment.
std::string logRequestPath(const LogSource& source);
/// A reader of the client's streamed GET of `path` with `query`, Accept "application/json", bounded
/// by the client's line limit, opened and read on `loop`; nothing is sent until its first line is
/// asked for.
client::PullLogLines makeLineStream(const client::DynamicClient& client, std::string path, client::Query query,
                                    boost::asio::any_io_executor loop, std::function<void()> onOpen);

} // namespace dorvane::logs
