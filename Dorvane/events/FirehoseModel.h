// The event stream of one cluster window: every core Event of the cluster, listed in pages, then
// watched from the list's resource version, kept in a bounded buffer and published as sorted rows
// at most once per publication delay. After any failure but a denial it waits and lists afresh.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/events/FirehoseBuffer.h"
#include "Dorvane/events/EventWatchLine.h"
#include "Dorvane/events/FirehoseFilters.h"
#include "Platform/async/Clock.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::events {

/// Main thread only; made by `create`, as the stream loop and the publication hold it weakly.
class FirehoseModel : public std::enable_shared_from_this<FirehoseModel> {
public:
    using Duration = std::chrono::steady_clock::duration;

    struct StreamState {
        enum class Case { connecting, live, reconnecting, denied };
        Case kind = Case::connecting;
        std::string message; // reconnecting and denied

        bool operator==(const StreamState&) const = default;
        static StreamState connecting() { return {Case::connecting, {}}; }
        static StreamState live() { return {Case::live, {}}; }
        static StreamState reconnecting(std::string message) { return {Case::reconnecting, std::move(message)}; }
        static StreamState denied(std::string message) { return {Case::denied, std::move(message)}; }
    };

    /// A list's newest events (at most `listLimit`) and its resource version.
    struct ListResult {
        std::vector<FirehoseEventPtr> events;
        std::string resourceVersion;
        std::size_t skippedItems = 0;
        std::string firstSkipError;
    };

    static constexpr std::size_t listLimit = FirehoseBuffer::listLimit;
    static constexpr std::size_t bufferBound = FirehoseBuffer::bufferBound;
    static constexpr const char* pageSize = "500";
    /// Watch lines that wait for the stream loop, joined, before the watch's reader waits too.
    static constexpr std::size_t joinedLines = 20000;

    /// Tasks run on the installed main executor; `clock` is what the publication and the retry
    /// wait on.
    static std::shared_ptr<FirehoseModel> create(std::shared_ptr<ClusterSession> session, Duration publicationDelay,
                                                 async::Clock clock = async::Clock::system());
    FirehoseModel(std::shared_ptr<ClusterSession> session, Duration publicationDelay, async::Clock clock);
    FirehoseModel(const FirehoseModel&) = delete;
    FirehoseModel& operator=(const FirehoseModel&) = delete;

    /// The stream loop through `client`: returns when its task is cancelled, when a newer loop has
    /// started, or on a denial. Holds the model weakly and ends when it goes.
    boost::asio::awaitable<void> run(client::DynamicClient client, Duration retryDelay);
    /// The paged list; throws what the request throws, or HTTP 0 "Event list omitted resourceVersion".
    static boost::asio::awaitable<ListResult> listEvents(client::DynamicClient client);
    /// One watch line into the buffer.
    void apply(const EventWatchLine& line);
    void schedulePublish();
    void publish();
    void cancelPublish();

    /// The identity of the stream's task: "firehose|" and the session client's serial, or
    /// "firehose|-" without one. A new client always gives a new identity.
    std::string streamTaskID() const;

    // State.
    const std::shared_ptr<ClusterSession>& session() const { return session_; }
    const StreamState& state() const { return state_; }
    const std::vector<FirehoseEventPtr>& rows() const { return published_->rows; }
    bool paused() const { return paused_; }
    std::int64_t pendingWhilePaused() const { return pendingWhilePaused_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    const FirehoseFilters& filters() const { return filters_; }
    bool grouped() const { return grouped_; }
    std::size_t bufferedCount() const { return buffered_->rows.size(); }
    bool publishArmed() const { return publishArmed_; }
    std::uint64_t runGeneration() const { return runGeneration_; }
    /// Watch lines that changed the buffer so far.
    std::uint64_t linesTaken() const { return linesTaken_; }
    /// Events left out so far because they did not decode.
    std::size_t skippedEvents() const { return skippedEvents_; }

    /// The buffered event with that key, else the first of `rows` with it.
    FirehoseEventPtr event(const std::string& id) const;

    // What the pane changes.
    void setPaused(bool paused);
    void setSelectedID(std::optional<std::string> id);
    void setFilters(FirehoseFilters filters);
    void setGrouped(bool grouped);
    void clearFilters();

    // The reading side.
    std::vector<FirehoseEventPtr> visibleRows() const { return events::visibleRows(published_->rows, filters_); }
    bool hasActiveFilters() const { return filters_.hasActiveFilters(); }
    std::optional<client::ResourceKind> resourceKind(const std::optional<FirehoseEvent::InvolvedObject>& object) const;
    bool canOpen(const std::optional<FirehoseEvent::InvolvedObject>& object) const
    {
        return resourceKind(object).has_value();
    }
    /// Switches the window to the involved object's kind and selects it; nothing when it cannot.
    void openInvolvedObject(const FirehoseEvent& event) const;

    // Signals, on the main thread.
    async::Signal<void()> stateChanged;
    async::Signal<void()> rowsChanged;   // every publication, also of equal rows
    async::Signal<void()> bufferChanged; // every change of the buffer: once per batch taken
    async::Signal<void()> pausedChanged; // paused or pendingWhilePaused
    async::Signal<void()> selectionChanged;
    async::Signal<void()> filtersChanged; // the filters or grouping

private:
    static boost::asio::awaitable<void> loop(std::weak_ptr<FirehoseModel> owner, client::DynamicClient client,
                                             Duration retryDelay, async::Clock clock);
    static boost::asio::awaitable<void> publishLater(std::weak_ptr<FirehoseModel> owner, Duration delay,
                                                     std::uint64_t generation, async::Clock clock);
    void setState(StreamState state);
    /// What a batch did to the buffer, on this thread: its rows swapped in, skipped lines counted,
    /// an ERROR line into `failure`; how many lines changed the buffer.
    std::int64_t land(FirehoseBuffer::Taken taken, std::exception_ptr& failure);
    /// After `taken` lines went into the buffer: the paused count and the signals.
    void settle(std::int64_t taken);
    void setBuffered(FirehoseRowsPtr rows);
    void replaceBuffer(const std::vector<FirehoseEventPtr>& events);
    void emptyBuffer();
    void countSkipped(std::size_t count, std::string_view where, const std::string& firstError);

    std::shared_ptr<ClusterSession> session_;
    StreamState state_;
    FirehoseRowsPtr published_; // what `rows` shows
    bool paused_ = false;
    std::int64_t pendingWhilePaused_ = 0;
    std::optional<std::string> selectedID_;
    FirehoseFilters filters_;
    bool grouped_ = false;
    std::shared_ptr<FirehoseBuffer> buffer_; // filed off this thread; one per stream loop
    FirehoseRowsPtr buffered_;               // the buffer as its last change left it
    bool publishArmed_ = false;
    std::optional<async::OwnedTasks::TaskId> publishTask_;
    Duration publicationDelay_;
    std::uint64_t runGeneration_ = 0;
    std::size_t skippedEvents_ = 0;
    std::uint64_t linesTaken_ = 0;
    async::Clock clock_;
    async::OwnedTasks tasks_; // last: cancelled first
};

/// The denied text of a 403 whose text is `text`: the `message` of the JSON object from its first
/// "{" on, else "HTTP 403".
std::string deniedText(const std::string& text);

} // namespace dorvane::events
