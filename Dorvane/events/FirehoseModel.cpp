/*
 * Keeps a list of cluster events current by listing them, watching from the list's
 * resourceVersion, and listing again after a delay when the watch ends or fails. Lists and watch
 * batches go into buffer_, whose sorted rows become buffered_; publish then makes them published_.
 * Pausing stops only that last step, so the buffer keeps filling. Each run takes a new generation
 * number, by which older loops and delayed publications notice that they are outdated and stop.
 */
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
#include "Platform/async/RunOn.h"
#include "Platform/async/Sleep.h"
#include "Platform/log/Log.h"

#include <boost/asio/this_coro.hpp>

#include <exception>
#include <utility>

namespace dorvane::events {
namespace {

const log::Logger& eventsLog()
{
    static const log::Logger logger = log::logger("events");
    return logger;
}

// One shared empty snapshot stands for "no rows", so published_ and buffered_ start out non-null
// and event can read them without a check.
const FirehoseRowsPtr& noRows()
{
    static const FirehoseRowsPtr none = std::make_shared<const FirehoseRows>();
    return none;
}

// One batch into the buffer on the strand this runs on; the batch, with a deleted event's last
// reference, is freed there too.
boost::asio::awaitable<FirehoseBuffer::Taken> takeBatch(std::shared_ptr<FirehoseBuffer> buffer,
                                                        watch::WatchBatch<EventWatchLine> batch)
{
    // Both parameters are held by value in the coroutine, so they outlive the caller's suspension
    // even if the model swaps its buffer meanwhile.
    auto taken = buffer->take(batch);
    co_return taken;
}

bool cancelledNow(const boost::asio::cancellation_state& state) { return async::isCancelled(state); }

} // namespace

std::string deniedText(const std::string& text) { return client::refusalMessage(text).value_or("HTTP 403"); }

std::shared_ptr<FirehoseModel> FirehoseModel::create(std::shared_ptr<ClusterSession> session, Duration publicationDelay,
                                                     async::Clock clock)
{
    // The model has to be owned by a shared_ptr: run and schedulePublish call weak_from_this,
    // which yields an empty pointer otherwise.
    return std::make_shared<FirehoseModel>(std::move(session), publicationDelay, std::move(clock));
}

FirehoseModel::FirehoseModel(std::shared_ptr<ClusterSession> session, Duration publicationDelay, async::Clock clock)
    : session_(std::move(session)), published_(noRows()), buffer_(std::make_shared<FirehoseBuffer>()),
      buffered_(noRows()), publicationDelay_(publicationDelay), clock_(std::move(clock)),
      tasks_(async::mainExecutor())
{
}

boost::asio::awaitable<void> FirehoseModel::run(client::DynamicClient client, Duration retryDelay)
{
    // Hands the loop a weak pointer and a copy of the clock, so a running task does not keep the
    // model alive.
    return loop(weak_from_this(), std::move(client), retryDelay, clock_);
}

boost::asio::awaitable<void> FirehoseModel::loop(std::weak_ptr<FirehoseModel> owner, client::DynamicClient client,
                                                 Duration retryDelay, async::Clock clock)
{
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    std::uint64_t generation = 0;
    {
        // The strong reference lives only in this block and is gone before the first await.
        auto self = owner.lock();
        if (!self || cancelledNow(cancellation))
            co_return;
        // Outdates an older loop and any publication it armed, since both compare their own number
        // with this one.
        generation = ++self->runGeneration_;
        self->cancelPublish();
        self->setState(StreamState::connecting());
        // A new buffer: a batch of an older loop still on its way can only file into the old one.
        self->buffer_ = std::make_shared<FirehoseBuffer>();
        self->setBuffered(noRows());
        self->bufferChanged();
        async::releaseInBackground(std::exchange(self->published_, noRows()));
        self->rowsChanged();
        if (self->pendingWhilePaused_ != 0) {
            self->pendingWhilePaused_ = 0;
            self->pausedChanged();
        }
    }
    // The model while this loop is its current one and its task runs; null otherwise.
    auto current = [&]() -> std::shared_ptr<FirehoseModel> {
        // Has to be asked again after every await, as the model may be gone, restarted or
        // cancelled by then.
        auto self = owner.lock();
        if (!self || self->runGeneration_ != generation || cancelledNow(cancellation))
            return nullptr;
        return self;
    };

    // One pass lists, watches until the stream ends or fails, waits and starts over. Leaving by
    // break means the loop is finished for good.
    for (;;) {
        // Failures of the list, of the watch and of a landed error status are collected here and
        // handled in one place below.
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
            // Watching from the list's own resourceVersion leaves no gap: changes made after the
            // list was read arrive as watch lines.
            watch::JoinedWatchBatches<EventWatchLine> lines(
                watch::openWatchStream<EventWatchLine>(
                    watch::DynamicWatchClient::make(client), "/api/v1/events",
                    {{"resourceVersion", listed->resourceVersion}, {"allowWatchBookmarks", "true"}},
                    "application/json", &EventWatchLine::decode),
                joinedLines);
            // Copied out because the strong reference is dropped two steps further on.
            const Duration gathering = self->publicationDelay_;
            self->setState(StreamState::live());
            // Lets the model be destroyed while the loop waits for lines, which can take long on a
            // quiet cluster.
            self.reset();
            // An ended stream leads to a new list; a retired loop stops without touching the state
            // again.
            bool ended = false;
            bool retired = false;
            // Filing, the cut and the sort run here, off the main thread, which takes the sorted rows.
            auto strand = watch::WatchStreamEnvironment::standard().makeStrand();
            // The batch into the loop's buffer off this thread, then landed here; false once retired.
            auto file = [&](watch::WatchBatch<EventWatchLine> batch,
                            std::int64_t& taken) -> boost::asio::awaitable<bool> {
                // Only the buffer is held across the filing, not the model.
                std::shared_ptr<FirehoseBuffer> buffer;
                if (auto model = current())
                    buffer = model->buffer_;
                else
                    co_return false;
                std::optional<FirehoseBuffer::Taken> filed;
                try {
                    auto filing = takeBatch(std::move(buffer), std::move(batch));
                    filed = co_await async::runOn(strand, std::move(filing));
                } catch (...) {
                    co_return false;
                }
                // If the loop was retired during the filing, its rows belong to a replaced buffer
                // or a stopped run and are dropped.
                auto model = current();
                if (!model)
                    co_return false;
                taken += model->land(std::move(*filed), failure);
                co_return true;
            };
            while (!failure && !ended) {
                std::optional<watch::WatchBatch<EventWatchLine>> batch;
                try {
                    batch = co_await lines.next();
                } catch (...) {
                    failure = std::current_exception();
                    break;
                }
                if (!current()) {
                    retired = true;
                    break;
                }
                if (!batch) {
                    // current() cannot be null here: it was checked just above and nothing has
                    // been awaited since.
                    current()->setState(StreamState::reconnecting("watch stream ended"));
                    ended = true;
                    break;
                }
                // Sums both batches of a round, so 3 lines followed by 40 gathered ones are
                // settled once as 43.
                std::int64_t taken = 0;
                if (!co_await file(std::move(*batch), taken)) {
                    retired = true;
                    break;
                }
                if (!failure) {
                    // The lines of the next publication delay wait off this thread, joined into one
                    // batch: under a storm of small reads this thread takes lines once per publication.
                    try {
                        // A throwing sleep means the wait was cut short, and the loop retires
                        // instead of listing again.
                        co_await clock.sleep(gathering);
                    } catch (...) {
                        retired = true;
                        break;
                    }
                    if (!current()) {
                        retired = true;
                        break;
                    }
                    std::optional<watch::WatchBatch<EventWatchLine>> more;
                    try {
                        more = co_await lines.waiting();
                    } catch (...) {
                        // Only noted, so the first batch of the round is still settled before the
                        // loop condition ends the watch.
                        failure = std::current_exception();
                    }
                    if (more && !co_await file(std::move(*more), taken)) {
                        retired = true;
                        break;
                    }
                }
                auto model = current();
                if (!model) {
                    retired = true;
                    break;
                }
                if (taken > 0)
                    model->settle(taken);
                // The gathering was the publication's delay; a failure leaves the rows to the relist.
                if (taken > 0 && !failure) {
                    // A publication armed by apply would only repeat this one, which already
                    // carries its rows.
                    model->cancelPublish();
                    model->publish();
                }
            }
            if (retired)
                break;
        }
        if (failure) {
            auto self = current();
            // A cancellation ends the loop silently; it is not shown as a reconnect.
            if (!self || async::isCancellationError(failure))
                break;
            try {
                std::rethrow_exception(failure);
            } catch (const client::DynamicClientError& error) {
                // A 403 is final and shows as denied. Another status, such as the 410 of an
                // expired resourceVersion, shows as reconnecting and leads to a new list.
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
            // Scoped so that no strong reference is held during the retry delay.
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
    // Only the loop still in charge cleans up; an outdated one would cancel its successor's
    // publication.
    if (auto self = owner.lock(); self && self->runGeneration_ == generation)
        self->cancelPublish();
}

boost::asio::awaitable<FirehoseModel::ListResult> FirehoseModel::listEvents(client::DynamicClient client)
{
    // Follows the continue tokens page by page; an absent or empty token ends the list.
    ListResult result;
    std::optional<std::string> resourceVersion;
    std::optional<std::string> token;
    for (;;) {
        client::Query query{{"limit", pageSize}};
        if (token)
            query["continue"] = *token;
        auto page = co_await client.getDecoded<FirehoseSnapshot>("/api/v1/events", std::move(query), "application/json");
        // Turned into the cancellation error, so that the loop stops instead of using a partial
        // list.
        if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
            std::rethrow_exception(async::cancellationError());
        // Taken from the first page that carries one; later pages do not replace it.
        if (!resourceVersion)
            resourceVersion = page.metadata ? page.metadata->resourceVersion : std::nullopt;
        // Holds the first error: with 0, 2 and 1 items skipped on three pages, the second page's
        // text stays and the count reaches 3.
        if (result.skippedItems == 0)
            result.firstSkipError = page.firstSkipError;
        result.skippedItems += page.skippedItems;
        if (page.items)
            result.events.insert(result.events.end(), page.items->begin(), page.items->end());
        // Cutting after each page keeps the list at no more than listLimit plus one page while it
        // is read.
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
    // Without a version the watch has no starting point. Status 0 is not 403, so the loop retries.
    if (!resourceVersion || resourceVersion->empty())
        throw client::DynamicClientError::httpStatus(0, "Event list omitted resourceVersion");
    result.resourceVersion = *resourceVersion;
    co_return result;
}

std::int64_t FirehoseModel::land(FirehoseBuffer::Taken taken, std::exception_ptr& failure)
{
    // The error status goes into failure and is not thrown, so rows filed from the same batch are
    // still stored. The caller settles and publishes with the returned line count.
    countSkipped(taken.skipped, "event watch", taken.firstSkipError);
    if (taken.errorStatus)
        failure = std::make_exception_ptr(
            client::DynamicClientError::httpStatus(*taken.errorStatus, "Event watch requires resynchronization"));
    if (taken.rows)
        setBuffered(std::move(taken.rows));
    linesTaken_ += std::uint64_t(taken.lines);
    return taken.lines;
}

void FirehoseModel::apply(const EventWatchLine& line)
{
    if (line.type == "ERROR")
        return;
    // Files a single line on the calling thread, without the strand, and leaves publication to the
    // delayed task.
    auto taken = buffer_->take({line});
    // No new rows means nothing to count or publish.
    if (!taken.rows)
        return;
    setBuffered(std::move(taken.rows));
    linesTaken_ += std::uint64_t(taken.lines);
    settle(taken.lines);
    schedulePublish();
}

// Once per batch of lines, not per line: under a storm a batch holds hundreds.
void FirehoseModel::settle(std::int64_t taken)
{
    // Counts lines, not distinct events: two updates of one event add 2.
    if (paused_) {
        pendingWhilePaused_ += taken;
        pausedChanged();
    }
    bufferChanged();
}

// The rows replaced are freed off this thread: the last of them may hold 2,000 events.
void FirehoseModel::setBuffered(FirehoseRowsPtr rows)
{
    async::releaseInBackground(std::exchange(buffered_, std::move(rows)));
}

void FirehoseModel::replaceBuffer(const std::vector<FirehoseEventPtr>& events)
{
    // Only the buffered side changes; the caller decides when to publish.
    setBuffered(buffer_->replace(events));
    bufferChanged();
}

void FirehoseModel::emptyBuffer()
{
    // Empties the existing buffer, where the start of a run makes a new one.
    setBuffered(buffer_->clear());
    bufferChanged();
}

void FirehoseModel::countSkipped(std::size_t count, std::string_view where, const std::string& firstError)
{
    if (count == 0)
        return;
    // A running total over lists and watches, which a new run does not reset.
    skippedEvents_ += count;
    eventsLog().error("Skipped " + std::to_string(count) + " undecodable event(s) of the " + std::string(where) +
                      " (" + firstError + "); " + std::to_string(skippedEvents_) + " so far");
}

void FirehoseModel::schedulePublish()
{
    // The first call starts the delay and later ones join it, so a steady flow of lines cannot
    // keep pushing the publication back.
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
    // Cleared before publishing, so that a change made in response to rowsChanged can arm the next
    // publication.
    self->publishArmed_ = false;
    self->publishTask_.reset();
    self->publish();
}

void FirehoseModel::publish()
{
    // The published rows stand still while paused; setPaused publishes the latest ones on
    // resuming.
    if (paused_)
        return;
    // Publishing copies a pointer: both members share one const snapshot until setBuffered swaps
    // in the next.
    async::releaseInBackground(std::exchange(published_, buffered_));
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
    // The serial 7 gives "firehose|7", so the ID changes along with the client's serial; "-"
    // stands for no session or no client.
    if (!session_ || !session_->dynamicClient())
        return "firehose|-";
    return "firehose|" + std::to_string(session_->dynamicClient()->serial());
}

FirehoseEventPtr FirehoseModel::event(const std::string& id) const
{
    // The published rows are searched as well, because a row still shown while paused or during a
    // relist may have left the buffer.
    if (auto found = buffered_->find(id))
        return found;
    for (const auto& row : published_->rows)
        if (row->id() == id)
            return row;
    return nullptr;
}

void FirehoseModel::setState(StreamState state)
{
    // Like the setters below, stores and notifies only on a real change, with the new value in
    // place before the notification.
    if (state == state_)
        return;
    state_ = std::move(state);
    stateChanged();
}

void FirehoseModel::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    // Has to be false before the publish below, which returns early while paused.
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
    // Kept outside FirehoseFilters, so clearFilters leaves the grouping alone although both share
    // one notification.
    grouped_ = grouped;
    filtersChanged();
}

void FirehoseModel::clearFilters() { setFilters(FirehoseFilters()); }

std::optional<client::ResourceKind> FirehoseModel::resourceKind(
    const std::optional<FirehoseEvent::InvolvedObject>& object) const
{
    if (!session_)
        return std::nullopt;
    // The namespace is spelled out because the plain name would find this method, not the free
    // function.
    return events::resourceKind(session_->catalog(), object);
}

void FirehoseModel::openInvolvedObject(const FirehoseEvent& event) const
{
    if (!event.involvedObject)
        return;
    const auto kind = resourceKind(event.involvedObject);
    // Does nothing when the catalog has no kind for the object.
    if (!kind || !session_)
        return;
    session_->openObject(kind->id(), event.involvedObject->namespaceName, event.involvedObject->uid,
                         event.involvedObject->name);
}

} // namespace dorvane::events
