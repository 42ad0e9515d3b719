#include "Dorvane/detector/StuckObjectDetailModel.h"

#include "Dorvane/details/EventsLoad.h"
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/yaml/MetadataEditorModel.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

namespace dorvane::detector {
namespace {

// The nudge's write, and the sweep after it: a task of its own, not the view's.
boost::asio::awaitable<writes::MutationService::Warnings> nudgeThenSweep(client::DynamicClient client,
                                                                        StuckObject object, std::string value,
                                                                        std::weak_ptr<StuckDeleteModel> model)
{
    auto warnings = co_await writes::MutationService::annotateAtUID(
        std::move(client), object.kind, object.namespaceName, object.name, object.id,
        std::string(editing::MetadataEditorModel::nudgeAnnotationKey), std::move(value));
    if (auto sweeping = model.lock())
        sweeping->startScan();
    co_return warnings;
}

} // namespace

StuckObjectDetailModel::StuckObjectDetailModel(std::shared_ptr<StuckDeleteModel> model, std::string objectID)
    : model_(std::move(model)), objectID_(std::move(objectID)), nudge_(model_->session()),
      tasks_(async::mainExecutor())
{
    nudgeChanged_ = nudge_.changed.connect([this] { changed(); });
}

StuckObjectDetailModel::~StuckObjectDetailModel() = default;

const StuckObject* StuckObjectDetailModel::object() const { return model_->object(objectID_); }

void StuckObjectDetailModel::loadEvents()
{
    const auto* shown = object();
    const auto& client = model_->session()->client();
    if (!shown || !client || eventsRequested_)
        return;
    eventsRequested_ = true;
    eventsError_.reset();
    tasks_.spawn(fetchEvents(anchor_.handle(), client, shown->namespaceName, shown->name, shown->kind.kind, shown->id),
                 "stuck object events");
}

boost::asio::awaitable<void> StuckObjectDetailModel::fetchEvents(async::WeakOwner<StuckObjectDetailModel> owner,
                                                                 std::optional<KubeClient> client,
                                                                 std::optional<std::string> namespaceName,
                                                                 std::string name, std::string kind, std::string uid)
{
    auto loaded = co_await details::loadEvents(std::move(client), std::move(namespaceName), std::move(name),
                                               std::move(kind), std::move(uid));
    if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
        co_return;
    auto self = owner.lock();
    if (!self)
        co_return;
    if (auto* events = std::get_if<std::vector<kube::Event>>(&loaded))
        self->events_ = std::move(*events);
    else
        self->eventsError_ = std::get<std::string>(loaded);
    self->changed();
}

bool StuckObjectDetailModel::isActionBlocked() const { return !blockedReason().empty(); }

std::string StuckObjectDetailModel::blockedReason() const
{
    const auto* shown = object();
    const auto& session = *model_->session();
    if (!shown || !writes::isSameClient(session.dynamicClient(), shown->sourceClient))
        return std::string(connectionChangedText);
    if (!shown->namespaceName)
        return {};
    if (session.access().allows("patch", shown->kind, *shown->namespaceName) == false)
        return "Your role can't patch " + shown->kind.resource + " in " + *shown->namespaceName;
    return {};
}

void StuckObjectDetailModel::nudge()
{
    const auto* shown = object();
    if (!shown || isActionBlocked() || nudge_.isBusy())
        return;
    std::weak_ptr<StuckDeleteModel> model = model_;
    StuckObject target = *shown;
    std::string value = nudgeValue(std::chrono::system_clock::now());
    nudge_.start("Nudge failed: ", [model, target, value](client::DynamicClient client) {
        return nudgeThenSweep(std::move(client), target, value, model);
    });
}

std::string StuckObjectDetailModel::nudgeCommand() const
{
    const auto* shown = object();
    if (!shown)
        return {};
    return writes::MutationService::annotateCommand(shown->kind, shown->namespaceName, shown->name,
                                                    editing::MetadataEditorModel::nudgeAnnotationKey,
                                                    "nudge-\u2026");
}

std::string StuckObjectDetailModel::nudgeValue(std::chrono::system_clock::time_point now)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return "nudge-" + std::to_string(milliseconds);
}

void StuckObjectDetailModel::openInClusterView() const
{
    if (const auto* shown = object())
        model_->session()->openObject(shown->kind.id(), shown->namespaceName, std::nullopt, shown->name);
}

void StuckObjectDetailModel::openOwner(const StuckObject::OwnerLink& owner) const
{
    if (owner.kindID)
        model_->session()->openObject(*owner.kindID, owner.namespaceName, std::nullopt, owner.name);
}

} // namespace dorvane::detector
