// The object search's request, the hits of an answer and the states of its failures.
#include "Dorvane/palette/PaletteObjectSearch.h"

#include "Dorvane/client/DynamicClientError.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace dorvane::palette {
namespace {

client::ResourceKind kindOf(std::string group, std::string resource, bool namespaced)
{
    client::ResourceKind kind;
    kind.group = std::move(group);
    kind.version = "v1";
    kind.resource = std::move(resource);
    kind.namespaced = namespaced;
    return kind;
}

client::KubeTable table(const std::string& rows, const std::string& metadata = "{}")
{
    return client::KubeTable::fromJSON(
        boost::json::parse(R"({"kind":"Table","apiVersion":"meta.k8s.io/v1","metadata":)" + metadata +
                           R"(,"columnDefinitions":[],"rows":)" + rows + "}"));
}

std::string rowsOf(std::size_t count)
{
    std::string rows = "[";
    for (std::size_t i = 0; i < count; ++i)
        rows += std::string(i ? "," : "") + R"({"cells":[],"object":{"metadata":{"name":"p)" + std::to_string(i) +
                R"(","namespace":"shop","uid":"u)" + std::to_string(i) + R"("}}})";
    return rows + "]";
}

TEST(PaletteObjectSearch, RequestsTheKindInTheWindowsScope)
{
    const auto pods = kindOf("", "pods", true);
    const auto nodes = kindOf("", "nodes", false);
    const auto deployments = kindOf("apps", "deployments", true);
    const auto shop = ClusterSession::NamespaceScope::named("shop");
    EXPECT_EQ(PaletteObjectSearch::request(pods, shop, std::nullopt, std::nullopt).path, "/api/v1/namespaces/shop/pods");
    EXPECT_EQ(PaletteObjectSearch::request(pods, ClusterSession::NamespaceScope::all(), std::nullopt, std::nullopt).path,
              "/api/v1/pods");
    EXPECT_EQ(PaletteObjectSearch::request(nodes, shop, std::nullopt, std::nullopt).path, "/api/v1/nodes");
    const auto request = PaletteObjectSearch::request(deployments, std::nullopt, "app=web&x", "metadata.name=a#b");
    EXPECT_EQ(request.path, "/apis/apps/v1/deployments");
    EXPECT_EQ(request.query, (client::Query{{"includeObject", "Metadata"},
                                            {"limit", "500"},
                                            {"labelSelector", "app=web&x"},
                                            {"fieldSelector", "metadata.name=a#b"}}));
    // A namespace that is not one path segment never reaches a request.
    EXPECT_THROW(PaletteObjectSearch::request(pods, ClusterSession::NamespaceScope::named("a/../b"), std::nullopt,
                                              std::nullopt),
                 client::DynamicClientError);
}

TEST(PaletteObjectSearch, AnswersBecomeHitsInTheServersOrder)
{
    const auto answer = PaletteObjectSearch::loaded(table(
        R"([{"cells":[],"object":{"metadata":{"name":"b","namespace":"shop","uid":"u-b"}}},
            {"cells":[]},
            {"cells":[],"object":{"metadata":{"namespace":"shop"}}},
            {"cells":[],"object":{"metadata":{"name":"a","namespace":"shop"}}},
            {"cells":[],"object":{"metadata":{"name":"node-1"}}}])"));
    ASSERT_TRUE(answer.isLoaded());
    EXPECT_FALSE(answer.partial);
    EXPECT_EQ(answer.items, (std::vector<ObjectHit>{{"u-b", "b", "shop"}, {"shop/a", "a", "shop"},
                                                    {"/node-1", "node-1", std::nullopt}}));
}

TEST(PaletteObjectSearch, ALongOrContinuedListIsPartial)
{
    struct Case {
        std::size_t rows;
        std::string metadata;
        bool partial;
    };
    const Case cases[] = {
        {499, "{}", false},
        {500, "{}", true},
        {499, R"({"continue":""})", false},
        {3, R"({"continue":"next"})", true},
    };
    for (const auto& c : cases) {
        const auto answer = PaletteObjectSearch::loaded(table(rowsOf(c.rows), c.metadata));
        EXPECT_EQ(answer.partial, c.partial) << c.rows << " " << c.metadata;
        EXPECT_EQ(answer.items.size(), c.rows);
    }
}

TEST(PaletteObjectSearch, ForbiddenIsDeniedAndEverythingElseFailed)
{
    const auto secrets = kindOf("", "secrets", true);
    const auto denied = PaletteObjectSearch::failure(
        secrets, std::make_exception_ptr(client::DynamicClientError::httpStatus(403, "forbidden")));
    EXPECT_EQ(denied.state, PaletteSearchResult<ObjectHit>::Case::denied);
    EXPECT_EQ(denied.message, "Access denied. These credentials cannot list secrets.");
    const auto failed = PaletteObjectSearch::failure(
        secrets, std::make_exception_ptr(client::DynamicClientError::httpStatus(500, "boom")));
    EXPECT_EQ(failed.state, PaletteSearchResult<ObjectHit>::Case::failed);
    EXPECT_TRUE(failed.message.starts_with("Could not search objects: ")) << failed.message;
    const auto decoding = PaletteObjectSearch::failure(secrets, std::make_exception_ptr(std::runtime_error("bad body")));
    EXPECT_EQ(decoding.message, "Could not search objects: bad body");
}

} // namespace
} // namespace dorvane::palette
