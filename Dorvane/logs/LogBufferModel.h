// The memory of the pod log viewer: pending records published in batches, a retained history of
// at most 10,000 lines and 8 MiB, every loss counted, each container's connection state, and find.
//
// Main thread only; only the mailbox of the active merge is shared with the readers. Each streaming
// run carries the token `generation`; an entry point given a stale token does nothing, so results
// of an abandoned run never reach the history.
#pragma once

#include "Dorvane/logs/BufferedLogLine.h"
#include "Dorvane/logs/BoundedLogMailbox.h"
#include "Dorvane/logs/LogConnectionState.h"
#include "Dorvane/logs/LogRecordBuffer.h"
#include "Dorvane/logs/LogSource.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::logs {

class LogStreamMerge;

class LogBufferModel : public std::enable_shared_from_this<LogBufferModel> {
public:
    static constexpr std::int64_t historyLines = 10000;
    static constexpr std::int64_t historyBytes = 8388608; // 8 MiB
    static constexpr std::chrono::milliseconds flushDelay{150};
    /// The consumer of a merge takes its mailbox at most this often, so a fast stream wakes the
    /// main thread once per batch, not once per received chunk. Short beside flushDelay; the
    /// mailbox holds as much as the pending ring, so it overflows only at rates the ring would not
    /// keep either.
    static constexpr std::chrono::milliseconds takeInterval{5};

    /// How `lines` changed in one step: the oldest `removedFromFront` went, then `appended` came at
    /// the end; `reset` when the history was replaced as a whole (clear, a new capture).
    struct LinesChange {
        std::size_t removedFromFront = 0;
        std::size_t appended = 0;
        bool reset = false;
    };

    /// On the main executor.
    static std::shared_ptr<LogBufferModel> create();
    ~LogBufferModel();
    LogBufferModel(const LogBufferModel&) = delete;
    LogBufferModel& operator=(const LogBufferModel&) = delete;

    /// Starts a run and returns its token. The same source begun paused keeps the capture; any
    /// other begin starts an empty one.
    std::uint64_t begin(LogSource source, bool paused);
    /// Ends a run: takes what is left in its merge, publishes everything pending, advances the token.
    void finish(std::uint64_t generation);
    void attach(std::shared_ptr<LogStreamMerge> merge, std::uint64_t generation);
    /// The main-thread consumer of a merge's mailbox; returns once the merge is finished with.
    static boost::asio::awaitable<void> consume(async::WeakOwner<LogBufferModel> model,
                                                std::shared_ptr<LogStreamMerge> merge, std::uint64_t generation);
    void stopMerge(std::uint64_t generation, bool drain);
    void ingest(BoundedLogMailbox::Taken taken, std::uint64_t generation);
    void enqueue(LogRecord record, std::uint64_t generation);
    void setState(LogConnectionState state, const std::string& container, std::uint64_t generation);
    void flushPending(std::uint64_t generation);
    void recordLosses(std::int64_t dropped, const std::map<std::string, std::int64_t>& losses,
                      std::uint64_t generation);
    void recordIngressLoss(std::int64_t count, std::uint64_t generation);
    /// Empties the history, the pending records, the counters and the find state.
    void clear();

    /// The retained lines when `source` is the capture's source, else none.
    const std::deque<BufferedLogLine>& lines(const std::optional<LogSource>& source) const;
    const std::deque<BufferedLogLine>& lines() const { return lines_; }
    LogConnectionState connectionSummary() const;

    void jumpToLatest();
    void setFollowing(bool following);
    /// Moves the find selection forward or backward (wrapping) and returns its id.
    std::optional<std::int64_t> stepMatch(bool backward);
    void setQuery(std::string query);

    const std::optional<LogSource>& source() const { return source_; }
    std::int64_t retainedBytes() const { return retainedBytes_; }
    std::int64_t historyEvictions() const { return historyEvictions_; }
    std::int64_t ingressLoss() const { return ingressLoss_; }
    const std::map<std::string, std::int64_t>& containerLosses() const { return containerLosses_; }
    const std::map<std::string, LogConnectionState>& containerStates() const { return containerStates_; }
    bool paused() const { return paused_; }
    std::int64_t unread() const { return unread_; }
    std::uint64_t generation() const { return generation_; }
    bool following() const { return following_; }
    const std::string& query() const { return query_; }
    const std::vector<std::int64_t>& matches() const { return matches_; }
    std::optional<std::int64_t> selectedMatch() const { return selectedMatch_; }
    bool selectedMatchEvicted() const { return selectedMatchEvicted_; }
    std::optional<std::int64_t> findAnchor() const { return findAnchor_; }
    bool hasActiveMerge() const { return activeMerge_ != nullptr; }

    /// After every assignment of the lines.
    async::Signal<void(const LinesChange&)> linesChanged;
    /// After any other observed value changed (counters, states, find, following).
    async::Signal<void()> changed;

private:
    LogBufferModel();
    bool isCurrent(std::uint64_t generation) const { return generation == generation_; }
    bool matchesQuery(const std::string& text) const;
    void cancelFlush();
    void notify();
    static boost::asio::awaitable<void> flushLater(async::WeakOwner<LogBufferModel> model, std::uint64_t generation);

    std::optional<LogSource> source_;
    std::deque<BufferedLogLine> lines_;
    std::int64_t retainedBytes_ = 0;
    std::int64_t historyEvictions_ = 0;
    std::int64_t ingressLoss_ = 0;
    std::map<std::string, std::int64_t> containerLosses_;
    std::map<std::string, LogConnectionState> containerStates_;
    bool paused_ = false;
    std::int64_t unread_ = 0;
    std::uint64_t generation_ = 0;
    bool following_ = true;
    std::string query_;
    std::string foldedQuery_;
    std::vector<std::int64_t> matches_;
    std::optional<std::int64_t> selectedMatch_;
    bool selectedMatchEvicted_ = false;

    std::optional<std::int64_t> findAnchor_;
    std::int64_t counter_ = 0;
    LogRecordBuffer pending_;
    std::optional<async::OwnedTasks::TaskId> flushTask_;
    std::shared_ptr<LogStreamMerge> activeMerge_;
    bool dirty_ = false;
    async::OwnedTasks tasks_; // last: cancelled first
};

} // namespace dorvane::logs
