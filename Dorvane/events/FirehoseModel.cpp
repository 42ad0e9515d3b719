#include "Dorvane/events/FirehoseModel.h"

#include "Dorvane/events/FirehoseSnapshot.h"
#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/client/StatusMessage.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/watch/DynamicWatchClient.h"
#include "Dorvane/watch/JoinedWatchBatches.h"
#include "Dorvane/watch/WatchStream.h"
#include "Platform/async/BackgroundRelease.h"
#include "Platform/async/CancellationError.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"
#include "Platform/log/Log.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <exception>
#include <tuple>

namespace dorvane::events {
namespace {

const log::Logger& eventsLog()
{
    static const log::Logger logger = log::logger("events");
    return logger;
}

// Events in row order, each key computed once rather than at every comparison.
void sortInRowOrder(std::vector<FirehoseEventPtr>& events)
{
    std::vector<std::tuple<kube::Timestamp, std::string_view, FirehoseEventPtr>> keyed;
    keyed.reserve(events.size());
    for (auto& event : events)
        keyed.emplace_back(event->effectiveTime(), event->id(), std::move(event));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b))
            return std::get<0>(a) > std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        events[i] = std::move(std::get<2>(keyed[i]));
}

bool cancelledNow(const boost::asio::cancellation_state& state) { return async::isCancelled(state); }

} // namespace

std::string deniedText(const std::string& text) { return client::refusalMessage(text).value_or("HTTP 403"); }

std::shared_ptr<FirehoseModel> FirehoseModel::create(std::shared_ptr<ClusterSession> session, Duration publicationDelay,
                                                     async::Clock clock)
{
    return std::make_shared<FirehoseModel>(std::move(session), publicationDelay, std::move(clock));
}

FirehoseModel::FirehoseModel(std::shared_ptr<ClusterSession> session, Duration publicationDelay, async::Clock clock)
    : session_(std::move(session)), publicationDelay_(publicationDelay), clock_(std::move(clock)),
      tasks_(async::mainExecutor())
{
}

boost::asio::awaitable<void> FirehoseModel::run(client::DynamicClient client, Duration retryDelay)
{
    return loop(weak_from_this(), std::move(client), retryDelay, clock_);
}

boost::asio::awaitable<void> FirehoseModel::loop(std::weak_ptr<FirehoseModel> owner, client::DynamicClient client,
                                                 Duration retryDelay, async::Clock clock)
{
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    std::uint64_t generation = 0;
    {
        auto self = owner.lock();
        if (!self || cancelledNow(cancellation))
            co_return;
        generation = ++self->runGeneration_;
        self->cancelPublish();
        self->setState(StreamState::connecting());
        self->buffer_.clear();
        self->bufferChanged();
        self->rows_.clear();
        self->rowsChanged();
        if (self->pendingWhilePaused_ != 0) {
            self->pendingWhilePaused_ = 0;
            self->pausedChanged();
        }
    }
    // The model while this loop is its current one and its task runs; null otherwise.
    auto current = [&]() -> std::shared_ptr<FirehoseModel> {
        auto self = owner.lock();
        if (!self || self->runGeneration_ != generation || cancelledNow(cancellation))
            return nullptr;
        return self;
    };

    for (;;) {
        std::exception_ptr failure;
        if (!current())
            break;
        std::optional<ListResult> listed;
        try {
            listed = co_await listEvents(client);
        } catch (...) {
            failure = std::current_exception();
        }
        if (listed) {
            auto self = current();
            if (!self)
                break;
            self->countSkipped(listed->skippedItems, "event list", listed->firstSkipError);
            self->replaceBuffer(listed->events);
            self->publish();
            watch::JoinedWatchBatches<EventWatchLine> lines(
                watch::openWatchStream<EventWatchLine>(
                    watch::DynamicWatchClient::make(client), "/api/v1/events",
                    {{"resourceVersion", listed->resourceVersion}, {"allowWatchBookmarks", "true"}},
                    "application/json", &EventWatchLine::decode),
                joinedLines);
            const Duration gathering = self->publicationDelay_;
            self->setState(StreamState::live());
            self.reset();
            bool ended = false;
            bool retired = false;
            while (!failure && !ended) {
                std::optional<watch::WatchBatch<EventWatchLine>> batch;
                try {
                    batch = co_await lines.next();
                } catch (...) {
                    failure = std::current_exception();
                    break;
                }
                auto model = current();
                if (!model) {
                    retired = true;
                    break;
                }
                if (!batch) {
                    model->setState(StreamState::reconnecting("watch stream ended"));
                    ended = true;
                    break;
                }
                std::int64_t taken = model->takeBatch(*batch, failure);
                if (!failure) {
                    // The lines of the next publication delay wait off this thread, joined into one
                    // batch: under a storm of small reads this thread takes lines once per publication.
                    model.reset();
                    try {
                        co_await clock.sleep(gathering);
                    } catch (...) {
                        retired = true;
                        break;
                    }
                    model = current();
                    if (!model) {
                        retired = true;
                        break;
                    }
                    std::optional<watch::WatchBatch<EventWatchLine>> more;
                    try {
                        more = co_await lines.waiting();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (more) {
                        taken += model->takeBatch(*more, failure);
                        async::releaseInBackground(std::move(*more));
                    }
                }
                // A deleted event's line holds its last reference: it is freed off this thread.
                async::releaseInBackground(std::move(*batch));
                if (taken > 0)
                    model->settle(taken);
                // The gathering was the publication's delay; a failure leaves the rows to the relist.
                if (taken > 0 && !failure) {
                    model->cancelPublish();
                    model->publish();
                }
            }
            if (retired)
                break;
        }
        if (failure) {
            auto self = current();
            if (!self || async::isCancellationError(failure))
                break;
            try {
                std::rethrow_exception(failure);
            } catch (const client::DynamicClientError& error) {
                if (error.kind() == client::DynamicClientError::Kind::httpStatus && error.code() == 403) {
                    self->setState(StreamState::denied(deniedText(error.body())));
                    break;
                }
                self->setState(StreamState::reconnecting(error.description()));
            } catch (...) {
                self->setState(StreamState::reconnecting(client::exceptionText(failure)));
            }
        }
        {
            auto self = current();
            if (!self)
                break;
            self->cancelPublish();
        }
        try {
            co_await clock.sleep(retryDelay);
        } catch (...) {
            break;
        }
        auto self = current();
        if (!self)
            break;
        // Rows, state and the paused count stay until the new list publishes.
        self->emptyBuffer();
    }
    if (auto self = owner.lock(); self && self->runGeneration_ == generation)
        self->cancelPublish();
}

boost::asio::awaitable<FirehoseModel::ListResult> FirehoseModel::listEvents(client::DynamicClient client)
{
    ListResult result;
    std::optional<std::string> resourceVersion;
    std::optional<std::string> token;
    for (;;) {
        client::Query query{{"limit", pageSize}};
        if (token)
            query["continue"] = *token;
        auto page = co_await client.getDecoded<FirehoseSnapshot>("/api/v1/events", std::move(query), "application/json");
        if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
            std::rethrow_exception(async::cancellationError());
        if (!resourceVersion)
            resourceVersion = page.metadata ? page.metadata->resourceVersion : std::nullopt;
        if (result.skippedItems == 0)
            result.firstSkipError = page.firstSkipError;
        result.skippedItems += page.skippedItems;
        if (page.items)
            result.events.insert(result.events.end(), page.items->begin(), page.items->end());
        if (result.events.size() > listLimit) {
            sortInRowOrder(result.events);
            result.events.resize(listLimit);
        }
        const auto next = page.metadata ? page.metadata->continueToken : std::nullopt;
        if (next && !next->empty()) {
            token = next;
            continue;
        }
        break;
    }
    if (!resourceVersion || resourceVersion->empty())
        throw client::DynamicClientError::httpStatus(0, "Event list omitted resourceVersion");
    result.resourceVersion = *resourceVersion;
    co_return result;
}

std::int64_t FirehoseModel::takeBatch(const std::vector<EventWatchLine>& batch, std::exception_ptr& failure)
{
    std::int64_t taken = 0;
    for (const auto& line : batch) {
        if (line.type == "ERROR") {
            failure = std::make_exception_ptr(client::DynamicClientError::httpStatus(
                line.statusCode.value_or(0), "Event watch requires resynchronization"));
            break;
        }
        if (line.skipError)
            countSkipped(1, "event watch", *line.skipError);
        if (take(line))
            ++taken;
    }
    return taken;
}

void FirehoseModel::apply(const EventWatchLine& line)
{
    if (take(line)) {
        settle(1);
        schedulePublish();
    }
}

bool FirehoseModel::take(const EventWatchLine& line)
{
    if (!line.event)
        return false;
    if (line.type == "ADDED" || line.type == "MODIFIED")
        buffer_[line.event->id()] = line.event;
    else if (line.type == "DELETED")
        buffer_.erase(line.event->id());
    else
        return false;
    ++linesTaken_;
    return true;
}

// Once per batch of lines, not per line: under a storm a batch holds hundreds.
void FirehoseModel::settle(std::int64_t taken)
{
    if (paused_) {
        pendingWhilePaused_ += taken;
        pausedChanged();
    }
    if (buffer_.size() > bufferBound)
        cutBuffer();
    bufferChanged();
}

void FirehoseModel::cutBuffer()
{
    std::vector<std::pair<kube::Timestamp, const std::string*>> byTime;
    byTime.reserve(buffer_.size());
    for (const auto& [key, event] : buffer_)
        byTime.emplace_back(event->effectiveTime(), &key);
    const std::size_t excess = buffer_.size() - listLimit;
    std::nth_element(byTime.begin(), byTime.begin() + std::ptrdiff_t(excess), byTime.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> oldest;
    oldest.reserve(excess);
    for (std::size_t i = 0; i < excess; ++i)
        oldest.push_back(*byTime[i].second);
    for (const auto& key : oldest)
        buffer_.erase(key);
}

void FirehoseModel::replaceBuffer(const std::vector<FirehoseEventPtr>& events)
{
    buffer_.clear();
    // A later event of the list wins over an earlier one with its key.
    for (const auto& event : events)
        buffer_[event->id()] = event;
    bufferChanged();
}

void FirehoseModel::emptyBuffer()
{
    buffer_.clear();
    bufferChanged();
}

void FirehoseModel::countSkipped(std::size_t count, std::string_view where, const std::string& firstError)
{
    if (count == 0)
        return;
    skippedEvents_ += count;
    eventsLog().error("Skipped " + std::to_string(count) + " undecodable event(s) of the " + std::string(where) +
                      " (" + firstError + "); " + std::to_string(skippedEvents_) + " so far");
}

void FirehoseModel::schedulePublish()
{
    if (publishArmed_)
        return;
    publishArmed_ = true;
    publishTask_ = tasks_.spawn(publishLater(weak_from_this(), publicationDelay_, runGeneration_, clock_),
                                "event stream publication");
}

boost::asio::awaitable<void> FirehoseModel::publishLater(std::weak_ptr<FirehoseModel> owner, Duration delay,
                                                         std::uint64_t generation, async::Clock clock)
{
    try {
        co_await clock.sleep(delay);
    } catch (...) {
        co_return;
    }
    if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
        co_return;
    auto self = owner.lock();
    if (!self || self->runGeneration_ != generation)
        co_return;
    self->publishArmed_ = false;
    self->publishTask_.reset();
    self->publish();
}

void FirehoseModel::publish()
{
    if (paused_)
        return;
    std::vector<FirehoseEventPtr> rows;
    rows.reserve(buffer_.size());
    for (const auto& [key, event] : buffer_)
        rows.push_back(event);
    sortInRowOrder(rows);
    rows_ = std::move(rows);
    rowsChanged();
}

void FirehoseModel::cancelPublish()
{
    if (publishTask_)
        tasks_.cancel(*publishTask_);
    publishTask_.reset();
    publishArmed_ = false;
}

std::string FirehoseModel::streamTaskID() const
{
    if (!session_ || !session_->dynamicClient())
        return "firehose|-";
    return "firehose|" + std::to_string(session_->dynamicClient()->serial());
}

FirehoseEventPtr FirehoseModel::event(const std::string& id) const
{
    if (auto found = buffer_.find(id); found != buffer_.end())
        return found->second;
    for (const auto& row : rows_)
        if (row->id() == id)
            return row;
    return nullptr;
}

void FirehoseModel::setState(StreamState state)
{
    if (state == state_)
        return;
    state_ = std::move(state);
    stateChanged();
}

void FirehoseModel::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    if (!paused)
        pendingWhilePaused_ = 0;
    pausedChanged();
    if (!paused)
        publish();
}

void FirehoseModel::setSelectedID(std::optional<std::string> id)
{
    if (id == selectedID_)
        return;
    selectedID_ = std::move(id);
    selectionChanged();
}

void FirehoseModel::setFilters(FirehoseFilters filters)
{
    if (filters == filters_)
        return;
    filters_ = std::move(filters);
    filtersChanged();
}

void FirehoseModel::setGrouped(bool grouped)
{
    if (grouped == grouped_)
        return;
    grouped_ = grouped;
    filtersChanged();
}

void FirehoseModel::clearFilters() { setFilters(FirehoseFilters()); }

std::optional<client::ResourceKind> FirehoseModel::resourceKind(
    const std::optional<FirehoseEvent::InvolvedObject>& object) const
{
    if (!session_)
        return std::nullopt;
    return events::resourceKind(session_->catalog(), object);
}

void FirehoseModel::openInvolvedObject(const FirehoseEvent& event) const
{
    if (!event.involvedObject)
        return;
    const auto kind = resourceKind(event.involvedObject);
    if (!kind || !session_)
        return;
    session_->openObject(kind->id(), event.involvedObject->namespaceName, event.involvedObject->uid,
                         event.involvedObject->name);
}

} // namespace dorvane::events
