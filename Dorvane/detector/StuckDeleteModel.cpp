#include "Dorvane/detector/StuckDeleteModel.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/WriteAction.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"
#include "Platform/async/TaskGroup.h"

#include <boost/asio/this_coro.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <chrono>
#include <set>
#include <unordered_set>

namespace dorvane::detector {
namespace {

bool hasVerb(const client::ResourceKind& kind, std::string_view verb)
{
    return std::find(kind.verbs.begin(), kind.verbs.end(), verb) != kind.verbs.end();
}

kube::Timestamp currentTime()
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

// The UID of an owner object, read where its response was.
struct OwnerUID {
    std::string uid;
    static OwnerUID fromJSON(const boost::json::value& body)
    {
        const auto* object = body.if_object();
        const auto* metadata = object ? object->if_contains("metadata") : nullptr;
        const auto* uid = metadata && metadata->is_object() ? metadata->as_object().if_contains("uid") : nullptr;
        return {uid && uid->is_string() ? std::string(uid->as_string()) : std::string()};
    }
};

std::optional<std::string> ownerNamespace(const client::ResourceKind& kind, const std::optional<std::string>& itemNamespace)
{
    return kind.namespaced ? itemNamespace : std::nullopt;
}

} // namespace

std::shared_ptr<StuckDeleteModel> StuckDeleteModel::create(std::shared_ptr<ClusterSession> session)
{
    return std::make_shared<StuckDeleteModel>(std::move(session));
}

StuckDeleteModel::StuckDeleteModel(std::shared_ptr<ClusterSession> session)
    : session_(std::move(session)), tasks_(async::mainExecutor())
{
    // A stored number of any form counts; anything else (a text too) is no threshold.
    if (const auto* stored = session_->defaults().value(thresholdKey); stored && stored->is_number())
        thresholdSeconds_ = stored->to_number<double>();
}

boost::asio::awaitable<void> StuckDeleteModel::scan() { return run(weak_from_this()); }

void StuckDeleteModel::startScan() { tasks_.spawn(scan(), "stuck-delete sweep"); }

std::vector<client::ResourceKind> StuckDeleteModel::sweptKinds(const std::vector<client::ResourceKind>& catalog)
{
    std::vector<client::ResourceKind> kinds;
    for (const auto& kind : catalog)
        if (hasVerb(kind, "list") && hasVerb(kind, "watch") && kind.resource != "events")
            kinds.push_back(kind);
    return kinds;
}

std::optional<client::ResourceKind> StuckDeleteModel::ownerKind(const std::vector<client::ResourceKind>& catalog,
                                                                const RawOwner& owner)
{
    const std::string group = ownerGroup(owner.apiVersion);
    const auto found = std::find_if(catalog.begin(), catalog.end(), [&](const client::ResourceKind& kind) {
        return kind.group == group && kind.kind == owner.kind;
    });
    if (found == catalog.end())
        return std::nullopt;
    return *found;
}

std::string StuckDeleteModel::probeKey(const client::ResourceKind& kind, const std::optional<std::string>& itemNamespace,
                                       const std::string& ownerName)
{
    return kind.id() + "|" + ownerNamespace(kind, itemNamespace).value_or("") + "|" + ownerName;
}

StuckObject::OwnerLink StuckDeleteModel::ownerLink(const RawOwner& owner,
                                                   const std::optional<client::ResourceKind>& kind,
                                                   const std::optional<std::string>& itemNamespace,
                                                   const std::map<std::string, OwnerProbe>& probes)
{
    using Presence = StuckObject::OwnerPresence;
    StuckObject::OwnerLink link{owner.kind, owner.name, owner.uid, Presence::unknown, std::nullopt, std::nullopt};
    if (!kind)
        return link;
    link.kindID = kind->id();
    link.namespaceName = ownerNamespace(*kind, itemNamespace);
    if (owner.uid.empty() || owner.apiVersion.empty() || (kind->namespaced && !itemNamespace))
        return link;
    const auto probed = probes.find(probeKey(*kind, itemNamespace, owner.name));
    if (probed == probes.end())
        return link;
    switch (probed->second.kind) {
    case OwnerProbe::Case::missing:
        link.presence = Presence::missing;
        break;
    case OwnerProbe::Case::unknown:
        break;
    case OwnerProbe::Case::found:
        link.presence = probed->second.uid == owner.uid ? Presence::present : Presence::missing;
        break;
    }
    return link;
}

boost::asio::awaitable<StuckDeleteModel::KindSweep> StuckDeleteModel::sweep(client::DynamicClient client,
                                                                           client::ResourceKind kind)
{
    KindSweep result;
    try {
        auto list = co_await client.getDecoded<TerminatingList>(kind.groupVersionPath() + "/" + kind.resource, {},
                                                                metadataListAccept);
        result.ok = true;
        result.items = std::move(list.items);
    } catch (...) {
        // Any failure of the list counts the kind as unlistable; its objects are simply absent.
        async::ignoreFailure("a kind that cannot be listed is counted as skipped");
    }
    co_return result;
}

boost::asio::awaitable<StuckDeleteModel::OwnerProbe> StuckDeleteModel::probe(client::DynamicClient client,
                                                                            std::string path)
{
    try {
        const auto owner = co_await client.getDecoded<OwnerUID>(std::move(path));
        co_return owner.uid.empty() ? OwnerProbe{} : OwnerProbe{OwnerProbe::Case::found, owner.uid};
    } catch (const client::DynamicClientError& error) {
        if (error.kind() == client::DynamicClientError::Kind::httpStatus && error.code() == 404)
            co_return OwnerProbe{OwnerProbe::Case::missing, {}};
    } catch (...) {
        async::ignoreFailure("an owner that cannot be read is unverified");
    }
    co_return OwnerProbe{};
}

boost::asio::awaitable<void> StuckDeleteModel::run(std::weak_ptr<StuckDeleteModel> owner)
{
    std::optional<client::DynamicClient> scanClient;
    std::vector<client::ResourceKind> kinds;
    {
        auto self = owner.lock();
        if (!self || !self->session_->dynamicClient() || self->isScanning_)
            co_return;
        scanClient = self->session_->dynamicClient();
        self->setScanning(true);
        kinds = sweptKinds(self->session_->catalog());
    }
    auto cancelled = [](const boost::asio::cancellation_state& state) { return async::isCancelled(state); };
    auto endUnpublished = [](const std::weak_ptr<StuckDeleteModel>& weak) {
        if (auto self = weak.lock())
            self->setScanning(false);
    };

    std::vector<boost::asio::awaitable<KindSweep>> sweeps;
    for (const auto& kind : kinds)
        sweeps.push_back(sweep(*scanClient, kind));
    auto swept = co_await async::collectAll(std::move(sweeps), listsInFlight);
    if (cancelled(co_await boost::asio::this_coro::cancellation_state)) {
        endUnpublished(owner);
        co_return;
    }

    // Kinds and items, the first of each UID kept.
    struct Item {
        const client::ResourceKind* kind;
        TerminatingItem item;
    };
    std::int64_t scanned = 0;
    std::int64_t skipped = 0;
    std::vector<Item> items;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < swept.size(); ++i) {
        if (!swept[i].succeeded() || !swept[i].value->ok) {
            ++skipped;
            continue;
        }
        ++scanned;
        for (auto& item : swept[i].value->items)
            if (seen.insert(item.uid).second)
                items.push_back({&kinds[i], std::move(item)});
    }

    // One probe per distinct owner that a reference could be judged by.
    std::vector<client::ResourceKind> catalog;
    if (auto self = owner.lock())
        catalog = self->session_->catalog();
    else
        co_return;
    std::vector<std::string> keys;
    std::vector<boost::asio::awaitable<OwnerProbe>> probes;
    std::set<std::string> keyed;
    for (const auto& [kind, item] : items)
        for (const auto& reference : item.owners) {
            const auto resolved = ownerKind(catalog, reference);
            if (!resolved || reference.uid.empty() || reference.apiVersion.empty() ||
                (resolved->namespaced && !item.namespaceName))
                continue;
            std::string key = probeKey(*resolved, item.namespaceName, reference.name);
            if (!keyed.insert(key).second)
                continue;
            std::string path;
            try {
                path = writes::MutationService::objectPath(*resolved, ownerNamespace(*resolved, item.namespaceName),
                                                           reference.name);
            } catch (const client::DynamicClientError&) {
                continue; // a name that is not one path segment: nothing to ask, so unverified
            }
            keys.push_back(std::move(key));
            probes.push_back(probe(*scanClient, std::move(path)));
        }
    auto outcomes = co_await async::collectAll(std::move(probes));
    if (cancelled(co_await boost::asio::this_coro::cancellation_state)) {
        endUnpublished(owner);
        co_return;
    }
    std::map<std::string, OwnerProbe> probed;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        probed.emplace(keys[i], outcomes[i].succeeded() ? *outcomes[i].value : OwnerProbe{});

    auto self = owner.lock();
    if (!self)
        co_return;
    if (!writes::isSameClient(self->session_->dynamicClient(), scanClient)) {
        self->setScanning(false);
        co_return;
    }
    std::vector<StuckObject> found;
    found.reserve(items.size());
    for (auto& [kind, item] : items) {
        StuckObject object{item.uid,  item.resourceVersion,      *scanClient,
                           *kind,     item.name,                 item.namespaceName,
                           item.deletionTimestamp, std::move(item.finalizers), {}};
        for (const auto& reference : item.owners)
            object.owners.push_back(ownerLink(reference, ownerKind(catalog, reference), item.namespaceName, probed));
        found.push_back(std::move(object));
    }
    self->found_ = std::move(found);
    self->kindsScanned_ = scanned;
    self->kindsSkipped_ = skipped;
    self->lastScan_ = currentTime();
    self->hasScanned_ = true;
    bool selectionGone = false;
    if (self->selectedID_ && !self->object(*self->selectedID_)) {
        self->selectedID_.reset();
        selectionGone = true;
    }
    self->isScanning_ = false;
    self->changed();
    if (selectionGone)
        self->selectionChanged();
}

std::vector<StuckObject> StuckDeleteModel::visibleObjects() const
{
    const kube::Timestamp reference = lastScan_.value_or(currentTime());
    std::vector<StuckObject> visible;
    for (const auto& object : found_) {
        const double age = std::chrono::duration<double>(reference - object.deletionTimestamp).count();
        if (age >= 0 && age >= thresholdSeconds_)
            visible.push_back(object);
    }
    std::stable_sort(visible.begin(), visible.end(), [](const StuckObject& a, const StuckObject& b) {
        return a.deletionTimestamp < b.deletionTimestamp;
    });
    return visible;
}

const StuckObject* StuckDeleteModel::object(const std::string& id) const
{
    const auto found = std::find_if(found_.begin(), found_.end(), [&](const StuckObject& o) { return o.id == id; });
    return found == found_.end() ? nullptr : &*found;
}

void StuckDeleteModel::setScanning(bool scanning)
{
    if (isScanning_ == scanning)
        return;
    isScanning_ = scanning;
    changed();
}

void StuckDeleteModel::setThresholdSeconds(double seconds)
{
    if (thresholdSeconds_ == seconds)
        return;
    thresholdSeconds_ = seconds;
    thresholdChanged();
}

void StuckDeleteModel::setSelectedID(std::optional<std::string> id)
{
    if (selectedID_ == id)
        return;
    selectedID_ = std::move(id);
    selectionChanged();
}

} // namespace dorvane::detector
