#include "Dorvane/stores/PodWatcher.h"

#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/watch/DynamicWatchClient.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"
#include "Platform/log/Log.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <exception>

namespace dorvane {

namespace {

const log::Logger& podLog()
{
    static const log::Logger logger = log::logger("pods");
    return logger;
}

// A namespace name must stay one path segment: a name that is not cannot address the pods path.
bool isPathSegment(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool samePods(const std::vector<PodWatcher::PodHandle>& a, const std::vector<PodWatcher::PodHandle>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x == y || (x && y && *x == *y); });
}

const std::optional<std::string>& uidOf(const kube::Pod& pod)
{
    static const std::optional<std::string> none;
    return pod.metadata ? pod.metadata->uid : none;
}

} // namespace

const PodWatcher::Environment& PodWatcher::Environment::standard()
{
    static const Environment environment{async::Clock::system(), watch::WatchStreamEnvironment::standard()};
    return environment;
}

PodWatcher::PodWatcher(Environment environment)
    : environment_(std::move(environment)), tasks_(async::mainExecutor())
{
}

PodWatcher::~PodWatcher() = default;

void PodWatcher::start(std::string namespaceName, client::DynamicClient client)
{
    std::string path = "/api/v1/namespaces/" + namespaceName + "/pods";
    const bool addressable = isPathSegment(namespaceName);
    cancelConsumeTask();
    setState(State::idle());
    setNamespace(std::move(namespaceName));
    setByName({});
    setPods({});
    setState(State::connecting());

    setConsumeTask(
        tasks_.spawn(consume(this, environment_, std::move(client), std::move(path), addressable), "pod watch"));
}

void PodWatcher::stop()
{
    cancelConsumeTask();
    setState(State::idle());
}

void PodWatcher::cancelConsumeTask()
{
    if (!consumeTask_)
        return;
    tasks_.cancel(*consumeTask_);
    setConsumeTask(std::nullopt);
}

PodWatcher::PodHandle PodWatcher::pod(std::string_view name) const
{
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

void PodWatcher::setState(State state)
{
    if (state == state_)
        return;
    state_ = std::move(state);
    stateChanged();
}

void PodWatcher::setConsumeTask(std::optional<async::OwnedTasks::TaskId> task)
{
    if (task == consumeTask_)
        return;
    consumeTask_ = std::move(task);
    consumeTaskChanged();
}

void PodWatcher::setPods(std::vector<PodHandle> pods)
{
    if (samePods(pods, pods_))
        return;
    pods_ = std::move(pods);
    podsChanged();
}

void PodWatcher::setNamespace(std::optional<std::string> namespaceName)
{
    if (namespaceName == namespace_)
        return;
    namespace_ = std::move(namespaceName);
    namespaceChanged();
}

void PodWatcher::setByName(PodsByName byName)
{
    const bool same = std::equal(byName.begin(), byName.end(), byName_.begin(), byName_.end(),
                                 [](const auto& a, const auto& b) {
                                     return a.first == b.first &&
                                            (a.second == b.second || (a.second && b.second && *a.second == *b.second));
                                 });
    if (same)
        return;
    byName_ = std::move(byName);
    byNameChanged();
}

void PodWatcher::setResourceVersion(std::optional<std::string> version)
{
    if (version == resourceVersion_)
        return;
    resourceVersion_ = std::move(version);
    resourceVersionChanged();
}

void PodWatcher::rebuildPods()
{
    // The map keeps names in byte order, which is name order for the names Kubernetes allows.
    std::vector<PodHandle> pods;
    pods.reserve(byName_.size());
    for (const auto& entry : byName_)
        pods.push_back(entry.second);
    setPods(std::move(pods));
}

void PodWatcher::applyList(const kube::PodList& list)
{
    setByName({});
    // Built aside and stored at once: observers hear of the listed pods once, not once per pod.
    PodsByName listed;
    for (const auto& item : list.items) {
        if (!item.metadata || !item.metadata->name)
            continue;
        listed.insert_or_assign(*item.metadata->name, std::make_shared<const kube::Pod>(item));
    }
    if (!listed.empty()) {
        byName_ = std::move(listed);
        byNameChanged();
    }
    setResourceVersion(list.metadata ? list.metadata->resourceVersion : std::nullopt);
    rebuildPods();
}

void PodWatcher::apply(PodWatchLine line)
{
    if (line.resourceVersion)
        setResourceVersion(std::move(line.resourceVersion));
    if (!line.pod || !line.pod->metadata || !line.pod->metadata->name)
        return;
    const std::string name = *line.pod->metadata->name;
    if (line.type == "ADDED" || line.type == "MODIFIED") {
        byName_.insert_or_assign(name, std::make_shared<const kube::Pod>(std::move(*line.pod)));
        byNameChanged();
    } else if (line.type == "DELETED") {
        // A late delete of an earlier pod must not remove its newer namesake.
        const auto stored = byName_.find(name);
        const auto& deletedUID = uidOf(*line.pod);
        if (stored != byName_.end() && deletedUID) {
            const auto& storedUID = uidOf(*stored->second);
            if (storedUID && *storedUID != *deletedUID)
                return;
        }
        if (stored != byName_.end())
            byName_.erase(stored);
        byNameChanged();
    } else {
        return;
    }
    rebuildPods();
}

client::DynamicClientError PodWatcher::watchError(const std::optional<kube::Status>& status)
{
    const std::int64_t code = status && status->code ? std::max<std::int64_t>(*status->code, 0) : 0;
    std::string message = status && status->message ? *status->message : "Pod watch error";
    return client::DynamicClientError::httpStatus(static_cast<std::uint64_t>(code), std::move(message));
}

boost::asio::awaitable<void> PodWatcher::consume(PodWatcher* self, Environment environment,
                                                 client::DynamicClient client, std::string path,
                                                 bool addressable)
{
    // `self` is touched only after `cancelled()` said no: the watcher cancels every run before it goes.
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    const auto cancelled = [&] { return async::isCancelled(cancellation); };
    const auto watchClient = watch::DynamicWatchClient::make(client);

    while (!cancelled()) {
        std::exception_ptr failure;
        try {
            if (!addressable)
                throw client::DynamicClientError::badURL(path);
            auto list = co_await client.getDecoded<kube::PodList>(path, {}, std::string(listAccept));
            if (cancelled())
                co_return;
            if (!list.metadata || !list.metadata->resourceVersion || list.metadata->resourceVersion->empty())
                throw client::DynamicClientError::httpStatus(0, "Pod list omitted resourceVersion");
            self->applyList(list);
            if (cancelled()) // an observer may have stopped the watcher
                co_return;
            const std::string version = *list.metadata->resourceVersion;
            list = {};

            auto stream = watch::openWatchStream<PodWatchLine>(
                watchClient, path, {{"allowWatchBookmarks", "true"}, {"resourceVersion", version}},
                "application/json", &PodWatchLine::decodeLine, environment.stream);
            self->setState(State::watching());
            for (;;) {
                auto line = co_await stream.next();
                if (cancelled())
                    co_return;
                if (!line)
                    break;
                if (line->type == "ERROR") {
                    stream.release();
                    throw watchError(line->status);
                }
                self->apply(std::move(*line));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (cancelled())
            co_return;
        const std::string reason = failure ? client::exceptionText(failure) : "watch stream ended";
        auto next = State::reconnecting(reason);
        if (!(next == self->state_))
            podLog().info("pod watch of " + path + " reconnecting: " + reason);
        self->setState(std::move(next));
        try {
            co_await environment.clock.sleep(retryDelay);
        } catch (...) {
        }
    }
}

} // namespace dorvane
