/*
 * Holds what the detail pane shows for a selected row: the loaded object, its Events and the
 * chosen tab. show() replaces the selection and compares string keys to decide which of the two
 * loads must start again. Each load runs as a coroutine that settles its own slot, and the slot
 * drops answers to requests that are no longer the latest. The accessors read from these slots on
 * demand, so they follow the current selection.
 */
#include "Dorvane/details/GenericDetailModel.h"

#include "Dorvane/details/EventsLoad.h"
#include "Dorvane/details/GenericCondition.h"
#include "Dorvane/details/SettleLoad.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/MainExecutor.h"

#include <algorithm>
#include <chrono>

namespace dorvane::details {

// Shared link from running coroutines back to the model. They hold it weakly and must test owner
// after locking, because a locked State can outlive the model.
struct GenericDetailModel::State {
    GenericDetailModel* owner = nullptr;
};

namespace {

// Indexed by the value of Tab, so the order must match the enum. These names are also what
// storedTab_ holds: renaming one makes a stored choice of it fall back to Overview.
constexpr std::array<std::string_view, 5> tabNames{"Overview", "Logs", "Exec", "Events", "YAML"};

std::optional<std::string> rowUID(const watch::RowItem& row)
{
    if (row.metadata && row.metadata->uid)
        return row.metadata->uid;
    return std::nullopt;
}

bool suppliedPodMatches(const kube::Pod& pod, const watch::RowItem& row)
{
    // Two absent UIDs compare equal, and name and namespace then decide. A UID on one side only is
    // a mismatch, which keeps a pod recreated under the same name from standing in for the
    // selected one.
    const std::optional<std::string> podUID = pod.metadata ? pod.metadata->uid : std::nullopt;
    if (podUID != rowUID(row))
        return false;
    if (!pod.metadata || pod.metadata->name != row.name)
        return false;
    return pod.metadata->namespaceName == row.namespaceName;
}

// The "name" strings of the objects in spec.<key>, in order.
void appendContainerNames(const client::JSONValue& object, std::string_view key, std::vector<std::string>& names)
{
    const auto* list = object.path({"spec", key});
    if (!list || !list->array())
        return;
    for (const auto& entry : *list->array()) {
        // Entries that are not objects or lack a text name are passed over, so the result can be
        // shorter than the list.
        const auto* name = entry.object() ? entry.member("name") : nullptr;
        if (name && name->string())
            names.push_back(*name->string());
    }
}

} // namespace

std::string_view GenericDetailModel::tabName(Tab tab) { return tabNames[static_cast<std::size_t>(tab)]; }

std::optional<GenericDetailModel::Tab> GenericDetailModel::tabNamed(std::string_view name)
{
    for (const auto tab : allTabs) {
        if (tabName(tab) == name)
            return tab;
    }
    return std::nullopt;
}

std::vector<GenericDetailModel::Tab> GenericDetailModel::tabsFor(const client::ResourceKind& kind)
{
    if (kind.isCorePods())
        return {allTabs.begin(), allTabs.end()};
    return {Tab::overview, Tab::events, Tab::yaml};
}

GenericDetailModel::GenericDetailModel(std::shared_ptr<ClusterSession> session, std::shared_ptr<std::string> storedTab,
                                       std::set<Tab> builtTabs, Shown shown)
    : session_(std::move(session)), storedTab_(std::move(storedTab)), builtTabs_(std::move(builtTabs)),
      shown_(std::move(shown)), state_(std::make_shared<State>()), tasks_(async::mainExecutor())
{
    // Overview is what selectedTab() falls back to, so it must be among the built tabs whatever
    // the caller passed.
    builtTabs_.insert(Tab::overview);
    // Set before the first loads start, since they reach the model through this pointer.
    state_->owner = this;
    restartLoads(true);
}

GenericDetailModel::~GenericDetailModel() { state_->owner = nullptr; }

void GenericDetailModel::show(Shown shown)
{
    // Both answers depend on shown_.kind, so they are taken before shown_ is replaced and compared
    // again at the end.
    const auto tabsBefore = availableTabs();
    const auto selectedBefore = selectedTab();
    // A list publication hands the same version again: nothing to show anew.
    const bool sameVersion = shown.kind == shown_.kind && shown.suppliedPod == shown_.suppliedPod &&
                             shown.row.id == shown_.row.id && shown.row.metadata == shown_.row.metadata &&
                             shown.row.name == shown_.row.name && shown.row.namespaceName == shown_.row.namespaceName;
    shown_ = std::move(shown);
    // The new keys are computed from the shown_ just stored; the running ones were recorded when
    // the loads last started.
    const bool objectKeyChanged = loadKey() != runningLoadKey_;
    if (objectKeyChanged || eventsTaskID() != runningEventsKey_)
        restartLoads(objectKeyChanged);
    // The key can change although the version is the same, for example when the session's context
    // name differs from the one at the last load.
    if (!sameVersion || objectKeyChanged)
        changed();
    if (availableTabs() != tabsBefore || selectedTab() != selectedBefore)
        tabChanged();
}

std::vector<GenericDetailModel::Tab> GenericDetailModel::availableTabs() const
{
    auto tabs = tabsFor(shown_.kind);
    std::erase_if(tabs, [&](Tab tab) { return !builtTabs_.contains(tab); });
    return tabs;
}

GenericDetailModel::Tab GenericDetailModel::selectedTab() const
{
    // The stored name is left alone when its tab is not available: with "Logs" stored, a Service
    // shows Overview, and the next pod shows Logs again if that tab is built.
    for (const auto tab : availableTabs()) {
        if (tabName(tab) == *storedTab_)
            return tab;
    }
    return Tab::overview;
}

void GenericDetailModel::select(Tab tab)
{
    const std::string name(tabName(tab));
    // Compares with the stored name, not with selectedTab(). If "Logs" is stored but Overview is
    // shown as the fallback, selecting Overview still overwrites the stored choice.
    if (*storedTab_ == name)
        return;
    *storedTab_ = name;
    tabChanged();
}

void GenericDetailModel::selectTab(std::string_view name)
{
    if (const auto tab = tabNamed(name))
        select(*tab);
}

// Leaves out the resource version on purpose of the load slots: a new version of the same object
// starts a new load, but begin() sees an equal identity and keeps the previous value on show
// meanwhile.
watch::DetailIdentity GenericDetailModel::identity() const
{
    return {session_->currentContextName().value_or(""), shown_.kind.id(), historyKey()};
}

// With a UID, an object recreated under the same name gets a separate key; without one the row's
// id has to do.
std::string GenericDetailModel::historyKey() const { return rowUID(shown_.row).value_or(shown_.row.id); }

const kube::Pod* GenericDetailModel::pod() const
{
    if (!shown_.kind.isCorePods())
        return nullptr;
    // A supplied pod that matches the row wins over the loaded one and is available before any
    // load has finished.
    if (shown_.suppliedPod && suppliedPodMatches(*shown_.suppliedPod, shown_.row))
        return &*shown_.suppliedPod;
    const auto* value = loaded();
    return value && value->pod ? &*value->pod : nullptr;
}

std::vector<std::string> GenericDetailModel::containerNames() const
{
    std::vector<std::string> names;
    if (const auto* shownPod = pod()) {
        // A known pod is final here: without a spec the list is empty, and the JSON tree is not
        // consulted. Both paths put regular containers before init containers.
        if (shownPod->spec) {
            for (const auto& container : shownPod->spec->containers)
                names.push_back(container.name);
            for (const auto& container : shownPod->spec->initContainers)
                names.push_back(container.name);
        }
        return names;
    }
    if (const auto* value = loaded()) {
        appendContainerNames(value->object, "containers", names);
        appendContainerNames(value->object, "initContainers", names);
    }
    return names;
}

std::vector<ForwardablePort> GenericDetailModel::forwardablePorts() const
{
    const auto& kind = shown_.kind;
    const auto* value = loaded();
    if (kind.isCorePods()) {
        // The typed pod is preferred; the loaded JSON tree serves only when no typed pod is at
        // hand.
        if (const auto* shownPod = pod())
            return ForwardablePort::declaredPorts(*shownPod);
        return value ? ForwardablePort::declaredPorts(&value->object) : std::vector<ForwardablePort>{};
    }
    // The empty group is the core API group, so a "services" resource of another group does not
    // match.
    if (kind.group.empty() && kind.resource == "services" && value)
        return ForwardablePort::servicePorts(&value->object);
    return {};
}

// Everything that makes a new object load necessary is in this text. A version going from "41" to
// "42" changes it, and so does a retry, through the counter at the end. A row without a version
// contributes an empty field and then reloads only when another part changes.
std::string GenericDetailModel::loadKey() const
{
    const auto& row = shown_.row;
    const std::string version = row.metadata ? row.metadata->resourceVersion.value_or("") : "";
    return identity().context + "|" + shown_.kind.id() + "|" + row.id + "|" + version + "|" + std::to_string(retry_);
}

// After one Events retry and no object retry the key ends in "|0|1": the object part is unchanged,
// so only the Events load counts as outdated.
std::string GenericDetailModel::eventsTaskID() const { return loadKey() + "|" + std::to_string(eventsRetry_); }

void GenericDetailModel::retryLoad()
{
    // Must be raised before restartLoads(), which records the key. Otherwise the next show() would
    // find a different key and load once more.
    ++retry_;
    restartLoads(true);
    changed();
}

void GenericDetailModel::retryEvents()
{
    ++eventsRetry_;
    // False leaves a running object load and its slot untouched.
    restartLoads(false);
    changed();
}

// A changed object key restarts both loads (the events key begins with it); else only the Events.
void GenericDetailModel::restartLoads(bool objectKeyChanged)
{
    if (objectKeyChanged) {
        if (objectTask_)
            tasks_.cancel(*objectTask_);
        runningLoadKey_ = loadKey();
        // begin() issues a new token, so even an answer that slips past the cancellation above no
        // longer fits the slot.
        const auto request = payload_.begin(identity());
        // The selection and history key are copied into the coroutine, because shown_ may already
        // describe another row when the answer arrives.
        objectTask_ = tasks_.spawn(runObjectLoad(state_, request, session_->dynamicClient(), shown_, historyKey()),
                                   "detail object load");
    }
    if (eventsTask_)
        tasks_.cancel(*eventsTask_);
    runningEventsKey_ = eventsTaskID();
    const auto request = eventPayload_.begin(identity());
    eventsTask_ = tasks_.spawn(runEventsLoad(state_, request, session_->client(), shown_), "detail events load");
}

boost::asio::awaitable<void> GenericDetailModel::runObjectLoad(std::weak_ptr<State> weak,
                                                               DetailLoadState<LoadedDetail>::Request request,
                                                               std::optional<client::DynamicClient> client,
                                                               Shown shown, std::string historyKey)
{
    // Passes a copy of the weak pointer, since it is locked again after the load; runEventsLoad
    // has no further use for its own and moves it.
    co_await settleLoad(weak, &GenericDetailModel::payload_, request, loadObject(std::move(client), shown.kind, shown.row));
    // What this run settled joins the object's condition history.
    auto state = weak.lock();
    // The model may be gone or a newer request may have begun during the wait. Comparing the
    // request, token included, keeps this run from recording under its key on behalf of a later
    // load.
    if (!state || !state->owner || state->owner->payload_.request() != request)
        co_return;
    auto& owner = *state->owner;
    if (const auto* value = owner.payload_.value(request.identity))
        owner.session_->conditionHistory().record(historyKey, GenericCondition::conditions(value->object),
                                                  std::chrono::system_clock::now());
}

boost::asio::awaitable<void> GenericDetailModel::runEventsLoad(std::weak_ptr<State> weak,
                                                               DetailLoadState<EventList>::Request request,
                                                               std::optional<KubeClient> client, Shown shown)
{
    // The row's UID goes along so that Events of an earlier object with the same name and kind are
    // filtered out; a row without a namespace searches across all of them.
    co_await settleLoad(std::move(weak), &GenericDetailModel::eventPayload_, std::move(request),
                        loadEvents(std::move(client), shown.row.namespaceName, shown.row.name, shown.kind.kind,
                                   rowUID(shown.row)));
}

} // namespace dorvane::details
