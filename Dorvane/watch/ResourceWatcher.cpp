#include "Dorvane/watch/ResourceWatcher.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/DecodingError.h"
#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/TransportFailure.h"
#include "Dorvane/watch/JoinedWatchBatches.h"
#include "Platform/async/BackgroundRelease.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/system/system_error.hpp>

#include <random>

namespace dorvane::watch {
namespace {

int uniform(int low, int high)
{
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(low, high)(generator);
}

std::exception_ptr cancellation()
{
    return std::make_exception_ptr(boost::system::system_error(boost::asio::error::operation_aborted));
}

// What one failed turn of the loop leads to.
struct Verdict {
    enum class Kind { cancellation, continuityLoss, relist, gone, badRequest, other } kind;
    std::string text;
};

Verdict judge(const std::exception_ptr& failure)
{
    using Kind = Verdict::Kind;
    try {
        std::rethrow_exception(failure);
    } catch (const client::TransportFailure& e) {
        return {e.losesContinuity() ? Kind::continuityLoss : Kind::other, e.description()};
    } catch (const ResourceWatcher::RelistNeeded& e) {
        return {Kind::relist, e.message()};
    } catch (const client::DynamicClientError& e) {
        if (e.kind() == client::DynamicClientError::Kind::httpStatus && e.code() == 410)
            return {Kind::relist, e.body()};
        if (e.kind() == client::DynamicClientError::Kind::httpStatus && e.code() == 404)
            return {Kind::gone, {}};
        if (e.kind() == client::DynamicClientError::Kind::httpStatus && e.code() == 400)
            return {Kind::badRequest, e.description()};
        return {Kind::other, e.description()};
    } catch (const client::DecodingError& e) {
        return {Kind::other, e.description()};
    } catch (const boost::system::system_error& e) {
        if (e.code() == boost::asio::error::operation_aborted)
            return {Kind::cancellation, {}};
        return {Kind::other, e.what()};
    } catch (const std::exception& e) {
        return {Kind::other, e.what()};
    } catch (...) {
        return {Kind::other, "unknown error"};
    }
}

} // namespace

const ResourceWatcher::Environment& ResourceWatcher::Environment::standard()
{
    static const Environment environment{async::Clock::system(), WatchStreamEnvironment::standard()};
    return environment;
}

ResourceWatcher::ResourceWatcher(PassKey, const Environment& environment)
    : environment_(environment),
      builder_(environment.stream.makeStrand, environment.backgroundRows),
      tasks_(async::mainExecutor())
{
}

ResourceWatcher::~ResourceWatcher() = default;

std::shared_ptr<ResourceWatcher> ResourceWatcher::create(const Environment& environment)
{
    return std::make_shared<ResourceWatcher>(PassKey{}, environment);
}

void ResourceWatcher::start(std::shared_ptr<WatchClient> client, client::ResourceKind kind,
                            std::optional<std::string> namespaceName, std::optional<std::string> labelSelector,
                            std::optional<std::string> fieldSelector)
{
    stop();
    // A build in flight patched rows that are about to go.
    builder_.cancel();
    ++runGeneration_;
    runGenerationChanged();

    if (!kind_ || !(*kind_ == kind)) {
        kind_ = kind;
        kindChanged();
    }
    std::optional<std::string> scope = kind.namespaced ? std::move(namespaceName) : std::nullopt;
    if (scope != namespace_) {
        namespace_ = std::move(scope);
        namespaceChanged();
    }
    if (labelSelector != labelSelector_) {
        labelSelector_ = std::move(labelSelector);
        labelSelectorChanged();
    }
    if (fieldSelector != fieldSelector_) {
        fieldSelector_ = std::move(fieldSelector);
        fieldSelectorChanged();
    }

    byID_.clear();
    edits_.clear();
    listed_ = false;
    listedOrder_.reset();
    diff_ = RowDiff{};
    if (!snapshot_->empty())
        diff_.removed.push_back({0, snapshot_->size()});
    snapshot_ = RowSnapshot::none();
    orderDirty_ = true;
    displayDirty_ = true;
    // The generation survives restarts, so change generations keep rising.
    const std::int64_t generation = changes_->generation;
    async::releaseInBackground(std::exchange(changes_, std::make_shared<ChangeBatch>(ChangeBatch{generation, {}, {}})));
    if (spareChanges_)
        async::releaseInBackground(std::move(spareChanges_));
    const bool hadColumns = !columns_.empty();
    columns_.clear();
    rowsChanged();
    changesChanged();
    if (hadColumns)
        columnsChanged();

    setResourceVersion(std::nullopt);
    setState(State::connecting());

    std::string path;
    try {
        path = namespace_ ? client::ApiPath::checked(kind.groupVersionPath(), {"namespaces", *namespace_, kind.resource})
                          : client::ApiPath::checked(kind.groupVersionPath(), {kind.resource});
    } catch (const client::DynamicClientError& unaddressable) {
        // A scope no request can address: no run, and the watcher says why.
        setState(State::failed(unaddressable.what()));
        return;
    }
    runTask_ = tasks_.spawn(run(async::WeakOwner(weak_from_this()), std::move(client), std::move(path)), "resource watch");
    runTaskChanged();
}

void ResourceWatcher::stop()
{
    cancelRunTask();
    // A build in flight still lands: it holds changes that are already out of the store's record.
    cancelPublishTask();
    setGathering(false);
    publishAgain_ = false;
    setState(State::idle());
}

void ResourceWatcher::cancelRunTask()
{
    if (runTask_) {
        tasks_.cancel(*runTask_);
        clearRunTask();
    }
}

void ResourceWatcher::cancelPublishTask()
{
    if (publishTask_) {
        tasks_.cancel(*publishTask_);
        clearPublishTask();
    }
}

ResourceWatcher::Row ResourceWatcher::row(const std::string& id) const
{
    return byID_.find(id);
}

void ResourceWatcher::setState(State state)
{
    if (state == state_)
        return;
    state_ = std::move(state);
    stateChanged();
}

void ResourceWatcher::setResourceVersion(std::optional<std::string> version)
{
    if (version == resourceVersion_)
        return;
    resourceVersion_ = std::move(version);
    resourceVersionChanged();
}

void ResourceWatcher::clearRunTask()
{
    if (!runTask_)
        return;
    runTask_.reset();
    runTaskChanged();
}

void ResourceWatcher::clearPublishTask()
{
    if (!publishTask_)
        return;
    publishTask_.reset();
    publishTaskChanged();
}

bool ResourceWatcher::sendsSelectors() const
{
    return (labelSelector_ && !labelSelector_->empty()) || (fieldSelector_ && !fieldSelector_->empty());
}

void ResourceWatcher::addSelectors(Query& query) const
{
    if (labelSelector_ && !labelSelector_->empty())
        query["labelSelector"] = *labelSelector_;
    if (fieldSelector_ && !fieldSelector_->empty())
        query["fieldSelector"] = *fieldSelector_;
}

void ResourceWatcher::loseContinuity(const std::string& description)
{
    // Back to exactly what observers last saw: the relist is compared with the published rows.
    cancelPublishTask();
    setGathering(false);
    builder_.cancel();
    publishAgain_ = false;
    edits_.clear();
    listed_ = false;
    listedOrder_.reset();
    byID_.clear();
    byID_.reserve(snapshot_->size());
    for (const auto& row : *snapshot_)
        byID_.put(row);
    orderDirty_ = false;
    displayDirty_ = false;
    setResourceVersion(std::nullopt);
    setState(State::reconnecting(description));
}

boost::asio::awaitable<void> ResourceWatcher::listSnapshot(async::WeakOwner<ResourceWatcher> weak,
                                                           std::shared_ptr<WatchClient> client, std::string path)
{
    const auto cancellationState = co_await boost::asio::this_coro::cancellation_state;
    std::vector<TableColumnDefinition> columns;
    std::optional<std::string> version;
    Snapshot snapshot;
    std::optional<std::string> token;
    for (;;) {
        Query query{{"includeObject", "Metadata"}, {"limit", "500"}};
        if (auto self = weak.lock())
            self->addSelectors(query);
        else
            std::rethrow_exception(cancellation());
        if (token)
            query["continue"] = *token;
        // Rows come built with their order keys from where the page was decoded.
        RowPage page = co_await client->getRowPage(path, std::move(query), tableAccept);
        if (columns.empty() && page.columns)
            columns = std::move(*page.columns);
        if (!version && page.resourceVersion)
            version = std::move(page.resourceVersion);
        for (auto& row : page.rows)
            snapshot.put(std::move(row));
        token = std::move(page.continueToken);
        if (token && !token->empty() && !async::isCancelled(cancellationState))
            continue;
        break;
    }
    auto self = weak.lock();
    if (async::isCancelled(cancellationState) || !self)
        std::rethrow_exception(cancellation());
    if (!version || version->empty())
        throw client::DynamicClientError::httpStatus(0, "Table list omitted resourceVersion");
    self->applySnapshot(std::move(snapshot), std::move(columns), std::move(version));
}

// The watch loop's coalescing window, opened by the first event it applies that is to be
// published, published when the window ends. Left any other way (an ERROR event, a failed stream),
// what it applied is published by the publication task, as events applied one by one are; stopped,
// not at all.
class ResourceWatcher::Gathering {
public:
    explicit Gathering(async::WeakOwner<ResourceWatcher> weak) : weak_(std::move(weak)) {}
    Gathering(const Gathering&) = delete;
    Gathering& operator=(const Gathering&) = delete;
    ~Gathering()
    {
        if (auto self = weak_.lock(); self && holds(*self)) {
            self->setGathering(false);
            self->schedulePublish();
        }
    }

    void open(ResourceWatcher& self)
    {
        if (open_)
            return;
        open_ = true;
        generation_ = self.runGeneration_;
        self.setGathering(true);
    }
    bool isOpen() const { return open_; }
    void close(ResourceWatcher& self)
    {
        const bool held = holds(self);
        open_ = false;
        if (held) {
            self.setGathering(false);
            self.publish();
        }
    }

private:
    bool holds(const ResourceWatcher& self) const
    {
        return open_ && self.gathering_ && self.runGeneration_ == generation_;
    }

    async::WeakOwner<ResourceWatcher> weak_;
    bool open_ = false;
    std::int64_t generation_ = 0;
};

void ResourceWatcher::setGathering(bool gathering)
{
    if (gathering_ == gathering)
        return;
    const bool pendingBefore = hasPendingPublication();
    gathering_ = gathering;
    if (hasPendingPublication() != pendingBefore)
        publishTaskChanged();
}

boost::asio::awaitable<void> ResourceWatcher::watch(async::WeakOwner<ResourceWatcher> weak,
                                                    std::shared_ptr<WatchClient> client, std::string path,
                                                    bool* deliveredEvent)
{
    using namespace boost::asio::experimental::awaitable_operators;
    const auto cancellationState = co_await boost::asio::this_coro::cancellation_state;
    const auto cancelled = [&] { return async::isCancelled(cancellationState); };
    // Spread over 300 to 540 s so that many watchers do not reconnect together.
    Query query{{"allowWatchBookmarks", "true"},
                {"includeObject", "Metadata"},
                {"timeoutSeconds", std::to_string(300 + uniform(0, 240))}};
    WatchStreamEnvironment environment;
    async::Clock clock;
    if (auto self = weak.lock()) {
        self->addSelectors(query);
        if (self->resourceVersion_)
            query["resourceVersion"] = *self->resourceVersion_;
        environment = self->environment_.stream;
        clock = self->environment_.clock;
    } else {
        co_return;
    }
    // Rows are built with their order keys where each line is decoded, on the stream's reader. The
    // lines that come during a coalescing window wait there too, joined into one batch, so that this
    // thread takes a busy watch's events once per publication rather than once per received chunk.
    JoinedWatchBatches<RowEvent> lines(
        openWatchStream<RowEvent>(std::move(client), std::move(path), std::move(query), tableAccept,
                                  &RowEvent::decodeLine, environment),
        joinedEvents, environment);
    // Applies `batch`, opening `window` at the first event to publish; false once the watcher is
    // gone or stopped. Locked per event: an observer of an applied event may have dropped or
    // stopped the watcher.
    const auto applyAll = [&](const WatchBatch<RowEvent>& batch, Gathering& window) {
        for (const auto& event : batch) {
            auto self = weak.lock();
            if (cancelled() || !self)
                return false;
            *deliveredEvent = true;
            if (self->store(event))
                window.open(*self);
        }
        return true;
    };
    for (;;) {
        auto batch = co_await lines.next();
        if (!batch)
            co_return;
        Gathering window(weak);
        if (!applyAll(*batch, window))
            co_return;
        // The events' rows are the store's now, or gone: the rest is freed off this thread.
        async::releaseInBackground(std::move(*batch));
        if (!window.isOpen())
            continue; // bookmarks only
        // The window ends early when the watch does, so that its end or failure is dealt with at once.
        try {
            co_await (clock.sleep(publishDelay) || lines.ended());
        } catch (...) {
            async::ignoreFailure("a window cut short publishes unless cancelled");
        }
        if (cancelled())
            co_return;
        std::optional<WatchBatch<RowEvent>> more;
        std::exception_ptr failure;
        try {
            more = co_await lines.available();
        } catch (...) {
            failure = std::current_exception();
        }
        if (more && !applyAll(*more, window))
            co_return;
        if (more)
            async::releaseInBackground(std::move(*more));
        // A failed stream leaves the window to the publication task, which the loss of continuity
        // cancels, as it does for events applied one by one.
        if (failure)
            std::rethrow_exception(failure);
        auto self = weak.lock();
        if (cancelled() || !self)
            co_return;
        window.close(*self);
    }
}

boost::asio::awaitable<void> ResourceWatcher::run(async::WeakOwner<ResourceWatcher> weak,
                                                  std::shared_ptr<WatchClient> client, std::string path)
{
    const auto cancellationState = co_await boost::asio::this_coro::cancellation_state;
    const auto cancelled = [&] { return async::isCancelled(cancellationState); };
    async::Clock clock;
    if (auto self = weak.lock())
        clock = self->environment_.clock;
    else
        co_return;
    async::Backoff backoff(backoffPolicy);

    // The watcher is locked only between suspensions, so that dropping it ends the loop.
    while (!cancelled()) {
        std::exception_ptr failure;
        bool reachedWatch = false;
        bool deliveredEvent = false;
        async::Clock::TimePoint openedAt{};
        try {
            bool listed = false;
            if (auto self = weak.lock())
                listed = self->resourceVersion_.has_value();
            if (!listed)
                co_await listSnapshot(weak, client, path);
            auto self = weak.lock();
            if (cancelled() || !self)
                std::rethrow_exception(cancellation());
            self->setState(State::watching());
            self.reset();
            reachedWatch = true;
            openedAt = clock.now();
            co_await watch(weak, client, path, &deliveredEvent);
        } catch (...) {
            failure = std::current_exception();
        }
        auto self = weak.lock();
        if (cancelled() || !self)
            co_return;
        const bool healthy = reachedWatch && (deliveredEvent || clock.now() - openedAt >= healthyWatchDuration);
        if (healthy)
            backoff.reset();

        Duration pause{};
        if (!failure) {
            if (healthy)
                continue; // reopened at once from the last resource version
            // Ended at once without an event: not a server timeout. Count it so retries back off.
            pause = backoff.next();
        } else {
            const Verdict verdict = judge(failure);
            switch (verdict.kind) {
            case Verdict::Kind::cancellation:
                co_return;
            case Verdict::Kind::continuityLoss:
                self->loseContinuity(verdict.text);
                pause = continuityPause;
                break;
            case Verdict::Kind::relist:
                self->setResourceVersion(std::nullopt);
                self->setState(State::reconnecting(verdict.text));
                continue;
            case Verdict::Kind::gone:
                self->setState(State::gone(self->kind_->kind +
                                           " is no longer served by the API server — the CRD was probably deleted."));
                co_return;
            case Verdict::Kind::badRequest:
                // A selector the server refuses stays refused: the user changes it, which starts
                // another watcher, and until then nothing is asked again.
                if (self->sendsSelectors()) {
                    self->setState(State::failed(verdict.text));
                    co_return;
                }
                [[fallthrough]];
            case Verdict::Kind::other:
                self->setState(State::reconnecting(verdict.text));
                pause = backoff.next();
                break;
            }
        }
        self.reset();
        bool pauseCancelled = false;
        try {
            co_await clock.sleep(pause);
        } catch (...) {
            pauseCancelled = true;
        }
        if (pauseCancelled || cancelled())
            co_return;
    }
}

} // namespace dorvane::watch
