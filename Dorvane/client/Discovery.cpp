/*
 * Finds the resource kinds a cluster can list and watch. discoverResourceKinds runs the roots
 * "/apis" and "/api" side by side; each asks for the aggregated document first and falls back to
 * the legacy ones, where "/apis" needs a further request per group. The requests of a run draw on
 * one ByteBudget, and a spent budget fails the run instead of returning a partial list. The two
 * results are then merged, filtered by verb and sorted by id.
 */
#include "Dorvane/client/Discovery.h"

#include "Dorvane/client/APIGroupList.h"
#include "Dorvane/client/ByteBudget.h"
#include "Dorvane/client/HttpClient.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/RunOn.h"
#include "Platform/async/TaskGroup.h"

#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>

#include <algorithm>
#include <unordered_set>

namespace dorvane::client {

namespace asio = boost::asio;

namespace {

bool hasVerb(const ResourceKind& kind, std::string_view verb)
{
    return std::find(kind.verbs.begin(), kind.verbs.end(), verb) != kind.verbs.end();
}

// A server advertising hundreds of group versions must not get them all requested at once.
constexpr std::size_t maximumGroupFetches = 8;

// Once the budget of a run is spent, nothing more is fetched and the run fails.
void throwIfSpent(const ByteBudget& budget)
{
    if (budget.spent())
        throw TransportFailure::responseTooLarge(budget.limit(), false);
}

// Parameters are taken by value because the coroutine runs later than the call that creates it,
// and references to the caller's loop variables could dangle by then.
asio::awaitable<std::vector<ResourceKind>> legacyGroupKinds(DynamicClient client, std::shared_ptr<ByteBudget> budget,
                                                            std::string group, APIGroup::GroupVersion version)
{
    std::optional<APIResourceList> list;
    try {
        // Children still waiting for their turn when the budget runs out send no request. They
        // return no kinds, and discoverLegacyRoot turns the spent budget into an error.
        if (!budget->spent())
            list = co_await client.getDecoded<APIResourceList>("/apis/" + version.groupVersion, {}, "application/json",
                                                               budget);
    } catch (...) {
        async::ignoreFailure("a group version that fails to list adds no kinds");
    }
    if (!list)
        co_return std::vector<ResourceKind>{};
    co_return legacyResourceKinds(list->resources, group, version.version);
}

asio::awaitable<std::vector<ResourceKind>> discoverLegacyRoot(DynamicClient client, std::shared_ptr<ByteBudget> budget,
                                                              std::string root)
{
    if (root == "/api") {
        // There is no catch here, unlike for the named groups: without the core list the root
        // fails as a whole.
        auto core = co_await client.getDecoded<APIResourceList>("/api/v1", {}, "application/json", budget);
        co_return legacyResourceKinds(core.resources, "", "v1");
    }
    auto groups = co_await client.getDecoded<APIGroupList>("/apis", {}, "application/json", budget);
    std::vector<asio::awaitable<std::vector<ResourceKind>>> children;
    for (const auto& group : groups.groups) {
        // One version per group is fetched: the preferred one, else the first listed. A group with
        // neither is skipped.
        std::optional<APIGroup::GroupVersion> chosen = group.preferredVersion;
        if (!chosen && !group.versions.empty())
            chosen = group.versions.front();
        if (chosen)
            children.push_back(legacyGroupKinds(client, budget, group.name, *chosen));
    }
    std::vector<ResourceKind> kinds;
    for (auto& result : co_await async::collectAll(std::move(children), maximumGroupFetches))
        if (result.value)
            kinds.insert(kinds.end(), std::make_move_iterator(result.value->begin()),
                         std::make_move_iterator(result.value->end()));
    // legacyGroupKinds swallows its failures, an exhausted budget included. Without this check the
    // list would lack groups and still look complete.
    throwIfSpent(*budget);
    co_return kinds;
}

} // namespace

// Flattens one group, keeping a resource from the first version that lists it. With v2 before v1,
// a resource in both is reported as v2, while one found just in v1 is still kept.
std::vector<ResourceKind> aggregatedResourceKinds(const APIGroupDiscovery& group)
{
    // A group without metadata or a name gets the empty name, the same one the legacy path gives
    // the core group.
    const std::string groupName = group.metadata && group.metadata->name ? *group.metadata->name : std::string();
    std::unordered_set<std::string> seen;
    std::vector<ResourceKind> kinds;
    for (const auto& version : group.versions)
        for (const auto& resource : version.resources) {
            if (!seen.insert(resource.resource).second)
                continue;
            // Optional fields fall back to the plural resource name: without responseKind or
            // singularResource, "widgets" serves as kind and singular name as well.
            kinds.push_back(ResourceKind{
                groupName,
                version.version,
                resource.resource,
                resource.responseKind ? resource.responseKind->kind : resource.resource,
                resource.singularResource.value_or(resource.resource),
                resource.scope == "Namespaced",
                resource.verbs.value_or(std::vector<std::string>{}),
                resource.shortNames.value_or(std::vector<std::string>{}),
                resource.categories.value_or(std::vector<std::string>{}),
            });
        }
    return kinds;
}

// The legacy counterpart of aggregatedResourceKinds. It needs no duplicate check across versions,
// as its callers pass the list of a single version.
std::vector<ResourceKind> legacyResourceKinds(const std::vector<LegacyAPIResource>& resources,
                                              const std::string& group, const std::string& version)
{
    std::vector<ResourceKind> kinds;
    for (const auto& resource : resources) {
        // Names such as "pods/log" are skipped, because they belong to a parent and are not kinds
        // to list by themselves.
        if (resource.name.find('/') != std::string::npos)
            continue; // a subresource
        kinds.push_back(ResourceKind{
            group,
            version,
            resource.name,
            resource.kind,
            resource.singularName && !resource.singularName->empty() ? *resource.singularName : resource.name,
            resource.namespaced,
            resource.verbs.value_or(std::vector<std::string>{}),
            resource.shortNames.value_or(std::vector<std::string>{}),
            resource.categories.value_or(std::vector<std::string>{}),
        });
    }
    return kinds;
}

// Tries the aggregated document and falls back to the legacy ones on a failure or an unexpected
// kind. The fallback sits after the handler because C++ does not allow co_await inside a catch
// block.
asio::awaitable<std::vector<ResourceKind>> discoverRoot(DynamicClient client, std::shared_ptr<ByteBudget> budget,
                                                        std::string root)
{
    std::optional<APIGroupDiscoveryList> aggregated;
    try {
        aggregated = co_await client.getDecoded<APIGroupDiscoveryList>(root, {}, aggregatedDiscoveryAccept, budget);
    } catch (...) {
        async::ignoreFailure("the legacy documents stand in for the aggregated one, unless the budget is spent");
    }
    // Must come before the fallback: a request that failed by exhausting the budget would
    // otherwise lead to more requests.
    throwIfSpent(*budget);
    // A server that does not know the aggregated format may ignore the Accept header and answer
    // with a legacy document, which its kind gives away.
    if (!aggregated || aggregated->kind != "APIGroupDiscoveryList")
        co_return co_await discoverLegacyRoot(client, budget, root);
    std::vector<ResourceKind> kinds;
    for (const auto& group : aggregated->items) {
        auto groupKinds = aggregatedResourceKinds(group);
        kinds.insert(kinds.end(), std::make_move_iterator(groupKinds.begin()), std::make_move_iterator(groupKinds.end()));
    }
    co_return kinds;
}

namespace {

// The core root's kinds, typed apart so that the group below can tell which root finished.
struct CoreKinds {
    std::vector<ResourceKind> kinds;
};

asio::awaitable<CoreKinds> discoverCoreRoot(DynamicClient client, std::shared_ptr<ByteBudget> budget)
{
    // Awaited apart: GCC 12 mishandles a co_await inside a braced initializer.
    auto kinds = co_await discoverRoot(std::move(client), std::move(budget), "/api");
    co_return CoreKinds{std::move(kinds)};
}

// Cancels the core root once the group root has failed; a failing core root cancels nothing.
struct CancelOnGroupRootFailure {
    // Chosen for the "/apis" result by its value type.
    asio::cancellation_type_t operator()(const std::exception_ptr& error, const std::vector<ResourceKind>&) const
    {
        return error ? asio::cancellation_type::terminal : asio::cancellation_type::none;
    }
    asio::cancellation_type_t operator()(const std::exception_ptr&, const CoreKinds&) const
    {
        return asio::cancellation_type::none;
    }
};

} // namespace

namespace {

using RootResults = std::tuple<std::exception_ptr, std::vector<ResourceKind>, std::exception_ptr, CoreKinds>;

// Both roots at once, on a strand of the event-loop group. All documents of one run share one
// budget of the client's read cap, however many group versions the server advertises.
asio::awaitable<RootResults> discoverBothRoots(DynamicClient client)
{
    // Both coroutines are spawned on this one executor, which discoverResourceKinds makes a
    // strand, so they interleave at their awaits rather than run in parallel.
    auto executor = co_await asio::this_coro::executor;
    auto budget = std::make_shared<ByteBudget>(client.limits().readBytes);
    auto results =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor, discoverRoot(client, budget, "/apis"), asio::deferred),
            asio::co_spawn(executor, discoverCoreRoot(client, budget), asio::deferred))
            .async_wait(CancelOnGroupRootFailure(), asio::use_awaitable);
    // Element 0 of the group's result is the completion order, which is dropped. An error and a
    // value for each root follow, in the order the roots were passed.
    co_return RootResults{std::move(std::get<1>(results)), std::move(std::get<2>(results)),
                          std::move(std::get<3>(results)), std::move(std::get<4>(results))};
}

} // namespace

asio::awaitable<std::vector<ResourceKind>> discoverResourceKinds(DynamicClient client)
{
    auto results = co_await async::runOn(HttpClient::makeStrand(), discoverBothRoots(client));
    // The group root's error is looked at first: when it failed, the core root may have been
    // cancelled, and that cancellation would hide the real cause.
    if (const auto& groupsError = std::get<0>(results))
        std::rethrow_exception(groupsError);
    // A core failure alone does not stop the group root, but it still fails the run once both have
    // finished.
    if (const auto& coreError = std::get<2>(results))
        std::rethrow_exception(coreError);

    // The merge, filter and sort run on the caller's executor.
    std::vector<ResourceKind> kinds = std::move(std::get<1>(results));
    auto& coreKinds = std::get<3>(results).kinds;
    kinds.insert(kinds.end(), std::make_move_iterator(coreKinds.begin()), std::make_move_iterator(coreKinds.end()));
    // Both verbs are required: a kind with "list" but no "watch" is dropped, as is one whose verbs
    // were absent from the document.
    std::erase_if(kinds, [](const ResourceKind& kind) { return !hasVerb(kind, "list") || !hasVerb(kind, "watch"); });
    // Stable, so kinds with equal ids keep their merged order, those from "/apis" before those
    // from "/api".
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const ResourceKind& a, const ResourceKind& b) { return a.id() < b.id(); });
    co_return kinds;
}

} // namespace dorvane::client
