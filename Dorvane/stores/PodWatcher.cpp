/*
 * Keeps a live copy of one namespace's pods: consume lists them, follows a watch from the list's
 * version, and starts over after a delay when either ends. Each line changes byName_ at once,
 * while the snapshot pods_ follows later. Changes gather in touched_ until publishLater's pause is
 * over, publish hands them to builder_, and land swaps in the result and signals. A publish that
 * finds the builder busy sets publishAgain_, and land then repeats it. Tasks and build callbacks
 * hold weak handles, so they do not keep the watcher alive.
 */
#include "Dorvane/stores/PodWatcher.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/watch/DynamicWatchClient.h"
#include "Platform/async/BackgroundRelease.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"
#include "Platform/log/Log.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace dorvane {

namespace {

const log::Logger& podLog()
{
    static const log::Logger logger = log::logger("pods");
    return logger;
}

// The static empty value lets a pod without metadata be answered by reference too.
const std::optional<std::string>& uidOf(const kube::Pod& pod)
{
    static const std::optional<std::string> none;
    return pod.metadata ? pod.metadata->uid : none;
}

// Whether a pod shows new content. Every write of an object gives it a new resource version, and
// the version is part of the pod, so differing versions answer without comparing the rest.
bool differs(const PodWatcher::PodHandle& before, const PodWatcher::PodHandle& after)
{
    // Mixing the member with nullopt makes the conditional yield a temporary copy, whose life the
    // reference extends to the end of the function.
    const auto& was = before->metadata ? before->metadata->resourceVersion : std::nullopt;
    const auto& now = after->metadata ? after->metadata->resourceVersion : std::nullopt;
    if (was && now && *was != *now)
        return true;
    // Equal or missing versions prove nothing by themselves, so the whole pods are compared.
    return !(*before == *after);
}

} // namespace

const PodWatcher::Environment& PodWatcher::Environment::standard()
{
    static const Environment environment{async::Clock::system(), watch::WatchStreamEnvironment::standard()};
    return environment;
}

// builder_ reads the member environment_, as the parameter has been moved from by then;
// environment_ must therefore be declared before it. The tasks run on the main executor.
PodWatcher::PodWatcher(Environment environment)
    : environment_(std::move(environment)),
      builder_(environment_.stream.makeStrand, environment_.backgroundRows),
      tasks_(async::mainExecutor())
{
}

PodWatcher::~PodWatcher() = default;

void PodWatcher::start(std::string namespaceName, client::DynamicClient client)
{
    // A namespace that is not one path segment cannot address the pods: every list of the run fails
    // with the path as joined, and nothing is sent.
    std::string path;
    bool addressable = true;
    try {
        path = client::ApiPath::checked("/api/v1", {"namespaces", namespaceName, "pods"});
    } catch (const client::DynamicClientError& unaddressable) {
        // The error carries the path as joined, which consume needs for the failure it reports on
        // each round.
        path = unaddressable.path();
        addressable = false;
    }
    // The old run ends before anything is reset, so none of its lines can land among the pods of
    // the new namespace.
    cancelConsumeTask();
    // Passing through idle makes a restart visible: setState ignores an equal state, so going from
    // connecting straight to connecting would signal nothing.
    setState(State::idle());
    setNamespace(std::move(namespaceName));
    replaceAll({});
    setState(State::connecting());

    // The coroutine gets its own environment, client and path and a weak handle, so nothing it
    // holds dangles if the watcher goes first.
    setConsumeTask(
        tasks_.spawn(consume(anchor_.handle(), environment_, std::move(client), std::move(path), addressable), "pod watch"));
}

void PodWatcher::stop()
{
    cancelConsumeTask();
    // Lines not yet published stay in `byName`, where `pod` reads them; the next start empties both.
    // A build in flight still lands: the lines it holds are no longer in `touched_`.
    cancelPublishTask();
    // Otherwise the build in flight would start another one when it lands.
    publishAgain_ = false;
    setState(State::idle());
}

void PodWatcher::cancelPublishTask()
{
    if (!publishTask_)
        return;
    tasks_.cancel(*publishTask_);
    // schedulePublish starts no timer while an id is set, so the id has to go together with the
    // task.
    publishTask_.reset();
}

void PodWatcher::cancelConsumeTask()
{
    if (!consumeTask_)
        return;
    tasks_.cancel(*consumeTask_);
    setConsumeTask(std::nullopt);
}

// Reads the store, not the snapshot, so it may already know a change that pods_ has yet to show.
PodWatcher::PodHandle PodWatcher::pod(std::string_view name) const
{
    return byName_.find(name);
}

void PodWatcher::setState(State state)
{
    if (state == state_)
        return;
    state_ = std::move(state);
    // Signalled last, with the new state in place, because an observer may call stop or start from
    // here.
    stateChanged();
}

void PodWatcher::setConsumeTask(std::optional<async::OwnedTasks::TaskId> task)
{
    if (task == consumeTask_)
        return;
    consumeTask_ = std::move(task);
    consumeTaskChanged();
}

void PodWatcher::setNamespace(std::optional<std::string> namespaceName)
{
    if (namespaceName == namespace_)
        return;
    namespace_ = std::move(namespaceName);
    namespaceChanged();
}

void PodWatcher::setResourceVersion(std::optional<std::string> version)
{
    if (version == resourceVersion_)
        return;
    resourceVersion_ = std::move(version);
    resourceVersionChanged();
}

const std::string& PodWatcher::nameOf(const kube::Pod& pod)
{
    static const std::string none;
    return pod.metadata && pod.metadata->name ? *pod.metadata->name : none;
}

void PodWatcher::replaceAll(PodsByName byName)
{
    // The whole list is compared with the published pods: a build in flight is no longer needed.
    cancelPublishTask();
    builder_.cancel();
    publishAgain_ = false;
    // These changes were recorded against the store being replaced; left here, they would later be
    // published on top of the new list.
    touched_.clear();
    std::vector<PodHandle> all;
    all.reserve(byName.size());
    byName.forEach([&](const PodHandle& pod) { all.push_back(pod); });
    // Has to be read before the move below. Only going from empty to empty counts as no change.
    const bool storeChanged = !byName.empty() || !byName_.empty();
    byName_ = std::move(byName);
    builder_.build(
        all.size(), [base = pods_, all = std::move(all)]() mutable { return base->replaced(std::move(all), &differs); },
        [owner = anchor_.handle(), storeChanged](PodSnapshot::Publication publication) {
            // The build may finish after the watcher is gone; its result is then dropped.
            if (auto self = owner.lock())
                self->land(std::move(publication), storeChanged);
        });
}

void PodWatcher::land(PodSnapshot::Publication publication, bool storeChanged)
{
    // Read and cleared in one step, so that the publish below starts with a clean flag.
    const bool again = std::exchange(publishAgain_, false);
    // The replaced snapshot, with the chunks only it held, is freed off the main thread.
    async::releaseInBackground(std::exchange(pods_, std::move(publication.snapshot)));
    // Snapshot and diff are both in place before the first signal, so observers see a matching
    // pair.
    diff_ = std::move(publication.diff);
    if (storeChanged)
        byNameChanged();
    // Pods that were written but compare equal leave the diff empty, and observers of the snapshot
    // are not woken.
    if (!diff_.empty())
        podsChanged();
    // Changes that came in during the build have already waited, so they go out now without
    // another pause.
    if (again)
        publish();
}

void PodWatcher::applyList(kube::PodList list)
{
    PodsByName listed;
    listed.reserve(list.items.size());
    for (auto& item : list.items) {
        // The store is keyed by name, so a pod without one has no place in it.
        if (item.metadata && item.metadata->name)
            listed.put(std::make_shared<const kube::Pod>(std::move(item)));
    }
    replaceAll(std::move(listed));
    // Set after the pods, so an observer of the version finds `pod` already answering from the new
    // list. Only the items were moved out, so the list's metadata is still intact.
    setResourceVersion(list.metadata ? list.metadata->resourceVersion : std::nullopt);
}

void PodWatcher::apply(PodWatchLine line)
{
    // Taken before the pod is looked at, so a bookmark, which changes no pod, still moves the
    // version forward.
    if (line.resourceVersion)
        setResourceVersion(std::move(line.resourceVersion));
    if (!line.pod || !line.pod->metadata || !line.pod->metadata->name)
        return;
    const std::string& name = *line.pod->metadata->name;
    if (line.type == "ADDED" || line.type == "MODIFIED") {
        // This second handle keeps the pod alive once line.pod is moved away; `name` refers into
        // that pod and is used again below.
        PodHandle stored = line.pod;
        PodHandle replaced = byName_.put(std::move(line.pod));
        // try_emplace keeps an existing entry, so the earlier pod stays the one from before the
        // window and only the later one moves on. A pod going from version 5 to 6 to 7 in one
        // window is compared once, 5 against 7.
        auto touch = touched_.try_emplace(name, PodSnapshot::Touch{std::move(replaced), nullptr}).first;
        touch->second.after = std::move(stored);
    } else if (line.type == "DELETED") {
        // A late delete of an earlier pod must not remove its newer namesake.
        const PodHandle& stored = byName_.find(name);
        if (!stored)
            return;
        // Uids decide only when both pods have one; if either is missing, the name is enough to
        // delete.
        const auto& deletedUID = uidOf(*line.pod);
        const auto& storedUID = uidOf(*stored);
        if (deletedUID && storedUID && *storedUID != *deletedUID)
            return;
        // Recorded before take removes the entry that `stored` was found in.
        touched_.try_emplace(name, PodSnapshot::Touch{stored, nullptr}).first->second.after = nullptr;
        byName_.take(name);
    } else {
        return;
    }
    schedulePublish();
}

void PodWatcher::schedulePublish()
{
    // The first change opens the window and later ones join it without prolonging it, so a steady
    // stream of changes cannot put off publication for ever.
    if (publishTask_)
        return;
    publishTask_ = tasks_.spawn(publishLater(anchor_.handle(), environment_.clock), "pod publication");
}

// Handle and clock are taken by value because they must live in the coroutine's frame across the
// pause.
boost::asio::awaitable<void> PodWatcher::publishLater(async::WeakOwner<PodWatcher> owner, async::Clock clock)
{
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    try {
        co_await clock.sleep(publishDelay);
    } catch (...) {
        async::ignoreFailure("a pause cut short publishes unless cancelled");
    }
    auto self = owner.lock();
    if (!self || async::isCancelled(cancellation))
        co_return;
    // Cleared first because publish begins by cancelling publishTask_; with the id still set, this
    // task would cancel itself.
    self->publishTask_.reset();
    self->publish();
}

void PodWatcher::publish()
{
    // land calls publish directly too, while a timer may still be pending; the changes that timer
    // was for go out now.
    cancelPublishTask();
    if (touched_.empty())
        return;
    if (builder_.busy()) {
        // The changes stay in touched_, where later ones merge with them until land calls again.
        publishAgain_ = true;
        return;
    }
    std::vector<PodSnapshot::Touch> touches;
    touches.reserve(touched_.size());
    for (auto& entry : touched_)
        touches.push_back(std::move(entry.second));
    // Changes made during the build start a fresh set, compared with the pods handed over here.
    touched_.clear();
    // Builds do not overlap: publish turns back while the builder is busy and replaceAll cancels
    // first. The snapshot patched here is therefore still the current one when the result lands.
    builder_.build(
        pods_->size(),
        [base = pods_, touches = std::move(touches)]() mutable {
            // Only the pods the window touched are compared, each once.
            auto publication = base->patched(touches, &differs);
            // The replaced pods are freed off the main thread.
            async::releaseInBackground(std::move(touches));
            return publication;
        },
        [owner = anchor_.handle()](PodSnapshot::Publication publication) {
            // A touch is recorded only where byName_ was written, so the store counts as changed
            // even if the diff turns out empty.
            if (auto self = owner.lock())
                self->land(std::move(publication), true);
        });
}

client::DynamicClientError PodWatcher::watchError(const std::optional<kube::Status>& status)
{
    // A missing or negative code becomes 0. The clamp has to precede the unsigned cast, which
    // would turn -1 into 18446744073709551615.
    const std::int64_t code = status && status->code ? std::max<std::int64_t>(*status->code, 0) : 0;
    std::string message = status && status->message ? *status->message : "Pod watch error";
    return client::DynamicClientError::httpStatus(static_cast<std::uint64_t>(code), std::move(message));
}

boost::asio::awaitable<void> PodWatcher::consume(async::WeakOwner<PodWatcher> owner, Environment environment,
                                                 client::DynamicClient client, std::string path,
                                                 bool addressable)
{
    // The watcher is locked after each resumption and only while the run was not cancelled; the
    // lock is dropped before the next await.
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    const auto cancelled = [&] { return async::isCancelled(cancellation); };
    const auto watcher = [&]() -> std::shared_ptr<PodWatcher> { return cancelled() ? nullptr : owner.lock(); };
    const auto watchClient = watch::DynamicWatchClient::make(client);

    while (!cancelled()) {
        std::exception_ptr failure;
        try {
            // Thrown inside the try, so a bad namespace takes the same path as a failed request:
            // the state shows the reason and the loop tries again after the pause.
            if (!addressable)
                throw client::DynamicClientError::badURL(path);
            auto list = co_await client.getDecoded<kube::PodList>(path, {}, std::string(listAccept));
            auto self = watcher();
            if (!self)
                co_return;
            // The watch continues from this version; without it, changes between list and watch
            // could be missed.
            if (!list.metadata || !list.metadata->resourceVersion || list.metadata->resourceVersion->empty())
                throw client::DynamicClientError::httpStatus(0, "Pod list omitted resourceVersion");
            // Copied out because the list is moved away on the next line.
            const std::string version = *list.metadata->resourceVersion;
            self->applyList(std::move(list));
            if (cancelled()) // an observer may have stopped the watcher
                co_return;

            auto stream = watch::openWatchStream<PodWatchLine>(
                watchClient, path, {{"allowWatchBookmarks", "true"}, {"resourceVersion", version}},
                "application/json", &PodWatchLine::decodeLine, environment.stream);
            self->setState(State::watching());
            self.reset();
            for (;;) {
                auto batch = co_await stream.next();
                self = watcher();
                if (!self)
                    co_return;
                // The stream ended without an error: failure stays null, and the reason below
                // becomes "watch stream ended".
                if (!batch)
                    break;
                for (auto& line : *batch) {
                    // Checked for each line, since applying the one before may have signalled an
                    // observer that stopped the watcher.
                    if (cancelled())
                        co_return;
                    // Kubernetes reports an expired version this way, with code 410. Throwing
                    // leads back to a new list, and so to a fresh version.
                    if (line.type == "ERROR") {
                        stream.release();
                        throw watchError(line.status);
                    }
                    self->apply(std::move(line));
                }
                self.reset();
            }
        } catch (...) {
            // A catch handler cannot contain co_await, so the failure is kept and the pause takes
            // place after the handler.
            failure = std::current_exception();
        }
        {
            // The block ends the strong handle's life before the pause, so a waiting run does not
            // keep the watcher alive.
            auto self = watcher();
            if (!self)
                co_return;
            const std::string reason = failure ? client::exceptionText(failure) : "watch stream ended";
            auto next = State::reconnecting(reason);
            // The state stays reconnecting through failed retries, so an outage with the same
            // reason is logged once and not on each round.
            if (!(next == self->state_))
                podLog().info("pod watch of " + path + " reconnecting: " + reason);
            self->setState(std::move(next));
        }
        try {
            co_await environment.clock.sleep(retryDelay);
        } catch (...) {
            async::ignoreFailure("a pause cut short ends the loop at its cancellation check");
        }
    }
}

} // namespace dorvane
