#include "Dorvane/details/PodOverviewModel.h"

#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/details/EventsLoad.h"
#include "Dorvane/details/GenericCondition.h"
#include "Dorvane/details/SettleLoad.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/watch/RowID.h"
#include "Platform/async/MainExecutor.h"

#include <chrono>

namespace dorvane::details {

struct PodOverviewModel::State {
    PodOverviewModel* owner = nullptr;
};

PodOverviewModel::PodOverviewModel(std::shared_ptr<ClusterSession> session, kube::Pod pod)
    : session_(std::move(session)), pod_(std::move(pod)), state_(std::make_shared<State>()),
      tasks_(async::mainExecutor())
{
    state_->owner = this;
    follow();
}

PodOverviewModel::~PodOverviewModel() { state_->owner = nullptr; }

watch::DetailIdentity PodOverviewModel::identity() const
{
    std::string uid = pod_.metadata ? watch::rowID(*pod_.metadata) : "/";
    return {session_->currentContextName().value_or(""), "pods", std::move(uid)};
}

std::string PodOverviewModel::eventsKey() const
{
    const auto id = identity();
    return id.context + "|" + id.uid + "|" + std::to_string(eventsRetry_);
}

void PodOverviewModel::setPod(kube::Pod pod)
{
    if (pod == pod_)
        return;
    pod_ = std::move(pod);
    follow();
    changed();
}

void PodOverviewModel::retryEvents()
{
    ++eventsRetry_;
    follow();
    changed();
}

void PodOverviewModel::follow()
{
    recordConditions();
    if (eventsKey() == runningKey_)
        return;
    runningKey_ = eventsKey();
    if (task_)
        tasks_.cancel(*task_);
    const auto request = eventPayload_.begin(identity());
    task_ = tasks_.spawn(load(state_, request, session_->client(), pod_), "pod overview events");
}

// Once per resource version: the store itself records only states it has not seen.
void PodOverviewModel::recordConditions()
{
    const auto version = pod_.metadata ? pod_.metadata->resourceVersion : std::nullopt;
    if (recordedVersion_ && recordedVersion_ == version)
        return;
    recordedVersion_ = version.value_or("");
    if (!pod_.metadata || !pod_.metadata->uid)
        return;
    std::vector<GenericCondition> conditions;
    if (pod_.status) {
        for (const auto& condition : pod_.status->conditions)
            conditions.push_back({condition.type, condition.status, condition.reason, condition.message,
                                  condition.lastTransitionTime, ConditionResource::pod()});
    }
    session_->conditionHistory().record(*pod_.metadata->uid, conditions, std::chrono::system_clock::now());
}

namespace {

// The pod's own Events, or why they could not be read.
boost::asio::awaitable<std::variant<PodOverviewModel::EventList, std::string>> fetchPodEvents(std::optional<KubeClient> client,
                                                                                              kube::Pod pod)
{
    const auto* meta = pod.metadata ? &*pod.metadata : nullptr;
    if (!client || !meta || !meta->name || !meta->namespaceName)
        co_return std::string(PodOverviewModel::notConnectedText);
    try {
        auto events = co_await podEventsFetch(*meta->name, *meta->namespaceName, *client);
        co_return eventsAbout(std::move(events), meta->uid);
    } catch (...) {
        co_return client::exceptionText(std::current_exception());
    }
}

} // namespace

boost::asio::awaitable<void> PodOverviewModel::load(std::weak_ptr<State> weak,
                                                    DetailLoadState<EventList>::Request request,
                                                    std::optional<KubeClient> client, kube::Pod pod)
{
    co_await settleLoad(std::move(weak), &PodOverviewModel::eventPayload_, std::move(request),
                        fetchPodEvents(std::move(client), std::move(pod)));
}

} // namespace dorvane::details
