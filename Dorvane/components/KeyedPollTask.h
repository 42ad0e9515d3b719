// The one polling task of a view's model, run under a key (what it polls and through which
// connection): a new key cancels the running poll before the next one starts. Main thread only.
#pragma once

#include "Platform/async/OwnedTasks.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace dorvane::components {

class KeyedPollTask {
public:
    KeyedPollTask();

    /// The key of the running poll; none while nothing polls.
    const std::optional<std::string>& key() const { return key_; }
    /// False when `key` is the running poll's.
    bool changes(const std::optional<std::string>& key) const { return key != key_; }
    /// Cancels the running poll and runs `poll` under `key`; without a poll nothing runs, the key
    /// is kept all the same.
    void restart(std::optional<std::string> key, std::optional<boost::asio::awaitable<void>> poll, const char* name);

private:
    std::optional<std::string> key_;
    std::optional<async::OwnedTasks::TaskId> task_;
    async::OwnedTasks tasks_; // last: cancelled first
};

} // namespace dorvane::components
