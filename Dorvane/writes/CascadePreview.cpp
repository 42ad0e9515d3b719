#include "Dorvane/writes/CascadePreview.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/JSONValue.h"
#include "Platform/async/TaskGroup.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <set>

namespace dorvane::writes {

using client::JSONValue;

bool CascadePreview::Result::mayHaveDependents() const { return !failedKinds.empty() || total() > 0; }

std::int64_t CascadePreview::Result::total() const
{
    return std::accumulate(counts.begin(), counts.end(), std::int64_t(0),
                           [](std::int64_t sum, const Count& count) { return sum + count.count; });
}

namespace {

bool hasVerb(const client::ResourceKind& kind, std::string_view verb)
{
    return std::find(kind.verbs.begin(), kind.verbs.end(), verb) != kind.verbs.end();
}

struct Outcome {
    std::int64_t count = 0;
    std::size_t finishedAs = 0;
};

boost::asio::awaitable<Outcome> countOne(CascadePreview::CountFunction count, client::ResourceKind kind,
                                         std::shared_ptr<std::size_t> finished)
{
    std::int64_t n = co_await count(std::move(kind));
    co_return Outcome{n, (*finished)++};
}

bool countsItem(const JSONValue& item, const std::string& ownerUID)
{
    const JSONValue* references = item.path({"metadata", "ownerReferences"});
    if (!item.object() || !references || !references->array())
        return false;
    return std::any_of(references->array()->begin(), references->array()->end(), [&](const JSONValue& reference) {
        const JSONValue* uid = reference.member("uid");
        return reference.object() && uid && uid->string() && *uid->string() == ownerUID;
    });
}

} // namespace

boost::asio::awaitable<CascadePreview::Result> CascadePreview::scan(std::vector<client::ResourceKind> catalog,
                                                                    CountFunction count)
{
    Result result;
    if (catalog.empty()) {
        result.failedKinds.emplace_back(discoveryUnavailable);
        co_return result;
    }
    std::vector<client::ResourceKind> selected;
    for (std::string_view id : dependentKindIDs) {
        auto found = std::find_if(catalog.begin(), catalog.end(), [&](const client::ResourceKind& kind) {
            return kind.id() == id;
        });
        if (found != catalog.end() && found->namespaced && hasVerb(*found, "list") && hasVerb(*found, "watch"))
            selected.push_back(*found);
    }
    auto finished = std::make_shared<std::size_t>(0);
    std::vector<boost::asio::awaitable<Outcome>> tasks;
    for (const auto& kind : selected)
        tasks.push_back(countOne(count, kind, finished));
    auto outcomes = co_await async::collectAll(std::move(tasks));

    struct Finished {
        std::size_t order;
        Result::Count count;
    };
    std::vector<Finished> found;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].succeeded()) {
            result.failedKinds.push_back(selected[i].kind);
            continue;
        }
        if (outcomes[i].value->count > 0)
            found.push_back({outcomes[i].value->finishedAs, {selected[i].kind, outcomes[i].value->count}});
    }
    std::sort(found.begin(), found.end(), [](const Finished& a, const Finished& b) { return a.order < b.order; });
    std::stable_sort(found.begin(), found.end(),
                     [](const Finished& a, const Finished& b) { return a.count.count > b.count.count; });
    for (auto& entry : found)
        result.counts.push_back(std::move(entry.count));
    std::sort(result.failedKinds.begin(), result.failedKinds.end());
    co_return result;
}

boost::asio::awaitable<std::int64_t> CascadePreview::countDependents(client::ResourceKind kind,
                                                                     std::string namespaceName, std::string ownerUID,
                                                                     client::DynamicClient client)
{
    std::string path;
    try {
        path = client::ApiPath(kind.groupVersionPath()).segment("namespaces").segment(namespaceName)
                   .segment(kind.resource).text();
    } catch (const std::invalid_argument&) {
        throw client::DynamicClientError::badURL(kind.groupVersionPath() + "/namespaces/" + namespaceName + "/" +
                                                 kind.resource);
    }
    const std::string accept = "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1";
    std::int64_t total = 0;
    std::set<std::string> tokensSeen;
    std::optional<std::string> token;
    for (int page = 0;; ++page) {
        if (page == pageCap)
            throw client::DynamicClientError::httpStatus(0, std::string(endlessListText));
        client::Query query{{"limit", "500"}};
        if (token)
            query.emplace("continue", *token);
        const JSONValue list = co_await client.getDecoded<JSONValue>(path, query, accept);
        const JSONValue* items = list.member("items");
        if (!items || !items->array()) {
            const JSONValue* listKind = list.member("kind");
            const JSONValue* apiVersion = list.member("apiVersion");
            const JSONValue* metadata = list.member("metadata");
            const bool emptyList = listKind && listKind->string() && *listKind->string() == "PartialObjectMetadataList" &&
                                   apiVersion && apiVersion->string() && *apiVersion->string() == "meta.k8s.io/v1" &&
                                   metadata && metadata->object() && (!items || items->isNull());
            if (!emptyList)
                throw client::DynamicClientError::httpStatus(0, std::string(notMetadataListText));
        } else {
            for (const JSONValue& item : *items->array())
                if (countsItem(item, ownerUID))
                    ++total;
        }
        const JSONValue* next = list.path({"metadata", "continue"});
        if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
            throw boost::system::system_error(boost::asio::error::operation_aborted);
        if (!next || !next->string() || next->string()->empty())
            co_return total;
        if (!tokensSeen.insert(*next->string()).second)
            throw client::DynamicClientError::httpStatus(0, std::string(endlessListText));
        token = *next->string();
    }
}

} // namespace dorvane::writes
