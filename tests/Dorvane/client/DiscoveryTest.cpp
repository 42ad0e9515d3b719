/*
 * Checks how the discovery documents of an API server become one sorted list of resource kinds.
 * Discovery asks /api and /apis for aggregated documents first; a root that refuses this or
 * answers with another document is read through the legacy lists instead, independently of the
 * other root. The tests steer it onto these paths with faults set per URL path, then read the
 * server's request log to see which path was taken, so the log is cleared before a run that is to
 * be examined. The conversion functions are also tested directly on parsed documents, without a
 * server.
 */
#include "Dorvane/client/Discovery.h"

#include "Dorvane/client/JSONDecoding.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Platform/kube/models/FixtureBody.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dorvane::client;
using dorvane::kube::testing::fixtureText;
using clienttest::failureOf;
using clienttest::run;
using clienttest::tokenConfig;

namespace {

// Keeps the order of the kinds, which the test for sorted output relies on.
std::vector<std::string> ids(const std::vector<ResourceKind>& kinds)
{
    std::vector<std::string> out;
    for (const auto& k : kinds)
        out.push_back(k.id());
    return out;
}

// Compares the whole path, so "/api/v1" does not match a longer path below it. It sees the
// requests made since the log was last cleared.
bool requested(const kubetest::TestApiServer& server, const std::string& path)
{
    for (const auto& r : server.requests())
        if (r.path == path)
            return true;
    return false;
}

kubetest::Fault onceRefused()
{
    auto fault = kubetest::Fault::withStatus(406, "not acceptable");
    fault.times = 1; // the aggregated request comes first; the legacy one then succeeds
    return fault;
}

class DiscoveryTest : public ::testing::Test {
protected:
    // The server is declared before the client because the client's configuration is made from it.
    // Members are destroyed in reverse order, so the server also outlives the client.
    kubetest::TestApiServer server;
    DynamicClient client{tokenConfig(server)};
};

} // namespace

TEST_F(DiscoveryTest, AggregatedLegacyAndMixedGiveTheSameKinds)
{
    const auto aggregated = run(discoverResourceKinds(client));
    // The core list is fetched separately only in legacy mode, so its absence from the log shows
    // that the aggregated document was used.
    EXPECT_FALSE(requested(server, "/api/v1"));
    ASSERT_FALSE(aggregated.empty());
    const auto names = ids(aggregated);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* id : {"pods", "namespaces", "deployments.apps", "configmaps"})
        EXPECT_NE(std::find(names.begin(), names.end(), id), names.end()) << id;
    for (const auto& kind : aggregated) {
        // Kinds that cannot be listed are left out, and so are subresources, whose names contain a
        // slash.
        EXPECT_NE(std::find(kind.verbs.begin(), kind.verbs.end(), "list"), kind.verbs.end()) << kind.id();
        EXPECT_EQ(kind.resource.find('/'), std::string::npos) << kind.id();
    }
    const auto pods = *std::find_if(aggregated.begin(), aggregated.end(), [](auto& k) { return k.id() == "pods"; });
    EXPECT_EQ(pods.kind, "Pod");
    EXPECT_EQ(pods.version, "v1");
    EXPECT_TRUE(pods.namespaced);

    server.setFault("/api", onceRefused());
    server.setFault("/apis", onceRefused());
    server.clearRequests();
    const auto legacy = run(discoverResourceKinds(client));
    EXPECT_TRUE(requested(server, "/api/v1"));
    EXPECT_TRUE(requested(server, "/apis/apps/v1"));
    // The comparison covers the order as well as the kinds, so both routes have to produce the
    // same sorted list.
    EXPECT_EQ(legacy, aggregated);

    // The earlier faults were good for one request each and are used up, so now only /apis falls
    // back while /api stays aggregated. The next run is the other way round.
    server.setFault("/apis", onceRefused());
    EXPECT_EQ(run(discoverResourceKinds(client)), aggregated);
    server.setFault("/api", onceRefused());
    EXPECT_EQ(run(discoverResourceKinds(client)), aggregated);
}

TEST_F(DiscoveryTest, ALegacyDocumentUnderTheAggregatedAcceptFallsBack)
{
    const auto expected = run(discoverResourceKinds(client));
    kubetest::Fault legacyAnswer = kubetest::Fault::withStatus(200, fixtureText("discovery/apis.json"));
    // The fallback asks the same path again, so the fault must end after one answer to let the
    // server's own group list through.
    legacyAnswer.times = 1;
    server.setFault("/apis", legacyAnswer);
    server.clearRequests();
    EXPECT_EQ(run(discoverResourceKinds(client)), expected);
    EXPECT_TRUE(requested(server, "/apis/apps/v1"));

    // This document has the right shape and is merely empty. Without a check of its "kind" it
    // would be taken as a server without core resources, and the core kinds would be missing from
    // the result.
    auto otherKind = kubetest::Fault::withStatus(200, R"({"kind":"Something","items":[]})");
    otherKind.times = 1;
    server.setFault("/api", otherKind);
    EXPECT_EQ(run(discoverResourceKinds(client)), expected);
}

TEST_F(DiscoveryTest, EmptyAggregatedRootGivesNoKindsAndNoFallback)
{
    server.setFault("/api", kubetest::Fault::withStatus(200, R"({"kind":"APIGroupDiscoveryList","items":[]})"));
    server.clearRequests();
    const auto kinds = run(discoverResourceKinds(client));
    EXPECT_FALSE(requested(server, "/api/v1"));
    // The core group has the empty name, so a kind without a group would mean that core resources
    // had come in by some other route.
    for (const auto& kind : kinds)
        EXPECT_FALSE(kind.group.empty()) << kind.id();
}

TEST_F(DiscoveryTest, FailuresOfTheRootsAndOfOneGroup)
{
    server.setFault("/api", onceRefused());
    server.setFault("/apis", onceRefused());
    // One group version that cannot be read costs only its own kinds; the rest of the result is
    // still returned.
    server.setFault("/apis/apps/v1", kubetest::Fault::withStatus(503, "unavailable"));
    const auto kinds = run(discoverResourceKinds(client));
    EXPECT_FALSE(kinds.empty());
    for (const auto& kind : kinds)
        EXPECT_NE(kind.group, "apps");
    server.clearFaults();

    server.setFault("/apis", kubetest::Fault::withStatus(503, "groups down"));
    EXPECT_EQ(failureOf(discoverResourceKinds(client)), "HTTP 503: groups down");
    // When both roots fail, the error of /apis is the one reported.
    server.setFault("/api", kubetest::Fault::withStatus(500, "core down"));
    EXPECT_EQ(failureOf(discoverResourceKinds(client)), "HTTP 503: groups down");
    server.clearFaults();
    server.setFault("/api", kubetest::Fault::withStatus(500, "core down"));
    // Both core paths fail with the same text, so the expected message holds whether the error of
    // the root or that of the core list is reported.
    server.setFault("/api/v1", kubetest::Fault::withStatus(500, "core down"));
    EXPECT_EQ(failureOf(discoverResourceKinds(client)), "HTTP 500: core down");

    // A core list that is not JSON ends discovery with the decoding error.
    server.clearFaults();
    server.setFault("/api", onceRefused());
    // Unlike a failing group version, which is skipped, an unreadable core list ends the whole
    // run.
    server.setFault("/api/v1", kubetest::Fault::withStatus(200, "{\"resources\": ["));
    EXPECT_EQ(failureOf(discoverResourceKinds(client)), "other: The given data was not valid JSON: incomplete JSON");
}

namespace {

std::size_t hostileRequests(const kubetest::TestApiServer& server)
{
    std::size_t count = 0;
    for (const auto& r : server.requests())
        count += r.path.starts_with("/apis/hostile-") ? 1 : 0;
    return count;
}

} // namespace

// A server advertising many large group versions gets a few fetches at a time, and a run stops at
// the client's read cap for all documents together instead of at that cap for each.
TEST(DiscoveryLimits, ManyLargeGroupVersionsAreFetchedFewAtATimeWithinOneBudget)
{
    struct Case {
        const char* name;
        std::size_t bytesPerGroup;
        const char* failure;
    };
    // With 40 groups the first case comes to about 320 KiB, below the cap of 1 MiB. The second
    // comes to about 4000 KiB, though each document of 100 KiB is far below the cap by itself, so
    // only a sum over all of them can exceed it.
    const Case cases[] = {
        {"within the budget", 8 * 1024, "no error"},
        {"beyond the budget", 100 * 1024, "Response exceeded 1048576 bytes."},
    };
    constexpr std::size_t groups = 40;
    for (const auto& c : cases) {
        kubetest::TestApiServer server;
        server.setHostileDiscovery(groups, c.bytesPerGroup);
        auto limits = TransportLimits::standard();
        limits.readBytes = 1024 * 1024;
        DynamicClient client(tokenConfig(server), limits);

        std::vector<ResourceKind> kinds;
        // The kinds are handed out through a reference because failureOf() returns only the error
        // text. The lambda captures nothing and takes what it needs as parameters, so the
        // coroutine does not depend on the closure object.
        auto discover = [](DynamicClient client, std::vector<ResourceKind>& kinds) -> boost::asio::awaitable<void> {
            kinds = co_await discoverResourceKinds(client);
        };
        EXPECT_EQ(failureOf(discover(client, kinds)), c.failure) << c.name;
        // The server records the highest number of group version requests it had open at once; it
        // must stay at 8 or below in both cases.
        EXPECT_LE(server.peakHostileDiscoveryConcurrency(), 8u) << c.name;
        if (std::string(c.failure) == "no error") {
            const auto widgets = std::count_if(kinds.begin(), kinds.end(),
                                               [](const ResourceKind& kind) { return kind.resource == "widgets"; });
            EXPECT_EQ(std::size_t(widgets), groups) << c.name;
        } else {
            // Once the budget is spent no further group version is asked for.
            EXPECT_LT(hostileRequests(server), groups) << c.name;
        }
        client.shutdown();
    }
}

TEST(DiscoveryConversion, AggregatedGroup)
{
    const auto list = APIGroupDiscoveryList::fromJSON(json::parseDocument(R"({"items":[{"metadata":{"name":"x.io"},
      "versions":[
        {"version":"v2","resources":[{"resource":"widgets","responseKind":{"group":"","version":"","kind":"Widget"},
           "scope":"Namespaced","singularResource":"widget","verbs":["list","watch"]}]},
        {"version":"v1","resources":[{"resource":"widgets","verbs":["get"]},
           {"resource":"gadgets","scope":"namespaced","singularResource":""}]}]}]})"));
    const auto kinds = aggregatedResourceKinds(list.items[0]);
    ASSERT_EQ(kinds.size(), 2u);
    // The version listed first wins: widgets appears under v2 and v1, and only the v2 entry is
    // kept, with its verbs. The group and version left empty in responseKind are filled from the
    // enclosing group and version.
    EXPECT_EQ(kinds[0], (ResourceKind{"x.io", "v2", "widgets", "Widget", "widget", true, {"list", "watch"}, {}, {}}));
    // Without a responseKind the resource name serves as the kind, and an empty singular name
    // stays empty. The scope is compared exactly, so the lower-case "namespaced" does not count
    // and the flag is false.
    EXPECT_EQ(kinds[1], (ResourceKind{"x.io", "v1", "gadgets", "gadgets", "", false, {}, {}, {}}));
}

TEST(DiscoveryConversion, LegacyListDropsSubresources)
{
    const auto list = APIResourceList::fromJSON(json::parseDocument(fixtureText("discovery/api__v1.json")));
    const auto kinds = legacyResourceKinds(list.resources, "", "v1");
    for (const auto& kind : kinds)
        EXPECT_EQ(kind.resource.find('/'), std::string::npos);
    const auto pods = *std::find_if(kinds.begin(), kinds.end(), [](auto& k) { return k.resource == "pods"; });
    EXPECT_EQ(pods.singular, "pod");
    EXPECT_EQ(pods.shortNames, std::vector<std::string>{"po"});

    const auto unnamed = APIResourceList::fromJSON(json::parseDocument(
        R"({"groupVersion":"a/v1","resources":[{"name":"things","singularName":"","namespaced":false,"kind":"Thing"}]})"));
    // In a legacy list an empty singular name is replaced by the resource name, unlike in the
    // aggregated conversion above.
    EXPECT_EQ(legacyResourceKinds(unnamed.resources, "a", "v1")[0].singular, "things");
}

TEST(DiscoveryConversion, RecordedAggregatedDocumentGivesEveryResourceOnce)
{
    const auto list = APIGroupDiscoveryList::fromJSON(json::parseDocument(fixtureText("discovery/aggregated_v2.json")));
    std::size_t total = 0;
    for (const auto& group : list.items) {
        const auto kinds = aggregatedResourceKinds(group);
        std::set<std::string> unique;
        for (const auto& kind : kinds)
            unique.insert(kind.id());
        // A set drops duplicates, so equal sizes mean that no id occurs twice within the group,
        // even when several versions offer the same resource.
        EXPECT_EQ(unique.size(), kinds.size());
        total += kinds.size();
    }
    // Guards against passing on empty results, since a group without kinds would satisfy the
    // comparison in the loop.
    EXPECT_GT(total, 40u);
}
