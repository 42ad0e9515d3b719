#include "Dorvane/details/ObjectLoad.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/ExceptionText.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/RunOn.h"
#include "Platform/kube/models/JsonFields.h"

#include <boost/asio/strand.hpp>

namespace dorvane::details {

namespace {

std::optional<std::string> stringAt(const client::JSONValue& object, std::initializer_list<std::string_view> keys)
{
    const auto* member = object.path(keys);
    if (!member || !member->string())
        return std::nullopt;
    return *member->string();
}

boost::asio::awaitable<std::variant<LoadedDetail, std::string>> fetch(client::DynamicClient client, std::string path,
                                                                      watch::RowItem row, bool decodePod)
{
    std::string body = co_await client.get(path);
    const auto document = kube::json::parseDocument(body);
    auto object = client::JSONValue::fromJSON(document);
    if (!answersRow(object, row))
        co_return std::string(objectReplacedText);
    std::optional<kube::Pod> pod;
    if (decodePod) {
        try {
            pod = kube::Pod::fromJSON(document);
        } catch (const std::exception&) {
            // A pod the typed model rejects is still shown from its JSON.
        }
    }
    co_return LoadedDetail{std::move(body), std::move(object), std::move(pod)};
}

} // namespace

std::string objectPath(const client::ResourceKind& kind, const watch::RowItem& row)
{
    client::ApiPath path(kind.groupVersionPath());
    if (kind.namespaced && row.namespaceName)
        path.segment("namespaces").segment(*row.namespaceName);
    return path.segment(kind.resource).segment(row.name).text();
}

bool answersRow(const client::JSONValue& object, const watch::RowItem& row)
{
    if (stringAt(object, {"metadata", "name"}) != row.name)
        return false;
    if (stringAt(object, {"metadata", "namespace"}) != row.namespaceName)
        return false;
    if (row.metadata && row.metadata->uid)
        return stringAt(object, {"metadata", "uid"}) == row.metadata->uid;
    return true;
}

boost::asio::awaitable<std::variant<LoadedDetail, std::string>> loadObject(std::optional<client::DynamicClient> client,
                                                                          client::ResourceKind kind,
                                                                          watch::RowItem row)
{
    if (!client)
        co_return std::string(notConnectedObjectText);
    try {
        std::string path = objectPath(kind, row);
        // The body is parsed where it arrives, not on the caller's (main) thread.
        auto strand = boost::asio::make_strand(async::EventLoopGroup::shared().executor());
        co_return co_await async::runOn(strand, fetch(*client, std::move(path), std::move(row), kind.isCorePods()));
    } catch (...) {
        co_return objectLoadFailurePrefix + client::exceptionText(std::current_exception());
    }
}

} // namespace dorvane::details
