#include "Dorvane/writes/CascadePreview.h"

#include "Dorvane/client/DynamicClient.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/support/TestApiServer.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <map>

namespace dorvane::writes {
namespace {

using client::ResourceKind;
using Result = CascadePreview::Result;

const std::vector<std::string> listWatch{"get", "list", "watch", "delete"};

std::vector<ResourceKind> fullCatalog()
{
    return {
        {"", "v1", "pods", "Pod", "pod", true, listWatch, {}, {}},
        {"apps", "v1", "replicasets", "ReplicaSet", "replicaset", true, listWatch, {}, {}},
        {"apps", "v1", "controllerrevisions", "ControllerRevision", "controllerrevision", true, listWatch, {}, {}},
        {"batch", "v1", "jobs", "Job", "job", true, listWatch, {}, {}},
        {"discovery.k8s.io", "v1", "endpointslices", "EndpointSlice", "endpointslice", true, listWatch, {}, {}},
        {"", "v1", "configmaps", "ConfigMap", "configmap", true, listWatch, {}, {}},
    };
}

CascadePreview::CountFunction fixedCounts(std::map<std::string, std::int64_t> counts, std::vector<std::string>* asked = nullptr)
{
    return [counts, asked](ResourceKind kind) -> boost::asio::awaitable<std::int64_t> {
        return [](std::map<std::string, std::int64_t> counts, std::vector<std::string>* asked,
                  ResourceKind kind) -> boost::asio::awaitable<std::int64_t> {
            if (asked)
                asked->push_back(kind.kind);
            auto found = counts.find(kind.kind);
            if (found == counts.end() || found->second < 0)
                throw std::runtime_error("refused");
            co_return found->second;
        }(counts, asked, std::move(kind));
    };
}

TEST(CascadePreviewScan, CountsLargestFirstAndFailuresSorted)
{
    const auto result = clienttest::run(CascadePreview::scan(
        fullCatalog(), fixedCounts({{"Pod", 5}, {"ReplicaSet", 7}, {"ControllerRevision", 0}, {"Job", -1}, {"EndpointSlice", -1}})));
    EXPECT_EQ(result.counts, (std::vector<Result::Count>{{"ReplicaSet", 7}, {"Pod", 5}}));
    EXPECT_EQ(result.failedKinds, (std::vector<std::string>{"EndpointSlice", "Job"}));
    EXPECT_TRUE(result.mayHaveDependents());
}

TEST(CascadePreviewScan, NothingFoundMeansNoDependents)
{
    std::vector<std::string> asked;
    const auto result = clienttest::run(CascadePreview::scan(
        fullCatalog(), fixedCounts({{"Pod", 0}, {"ReplicaSet", 0}, {"ControllerRevision", 0}, {"Job", 0}, {"EndpointSlice", 0}}, &asked)));
    EXPECT_TRUE(result.counts.empty());
    EXPECT_TRUE(result.failedKinds.empty());
    EXPECT_FALSE(result.mayHaveDependents());
    EXPECT_EQ(asked.size(), 5u); // never the ConfigMaps
}

TEST(CascadePreviewScan, KindsWithoutListAndWatchOrNotNamespacedAreSkippedSilently)
{
    auto catalog = fullCatalog();
    catalog[3].verbs = {"get", "list"};  // jobs without watch
    catalog[4].namespaced = false;
    std::vector<std::string> asked;
    const auto result = clienttest::run(CascadePreview::scan(catalog, fixedCounts({{"Pod", 1}, {"ReplicaSet", 0}, {"ControllerRevision", 0}}, &asked)));
    EXPECT_EQ(asked, (std::vector<std::string>{"Pod", "ReplicaSet", "ControllerRevision"}));
    EXPECT_TRUE(result.failedKinds.empty());
    EXPECT_EQ(result.counts, (std::vector<Result::Count>{{"Pod", 1}}));
}

TEST(CascadePreviewScan, AnEmptyCatalogIsDiscoveryUnavailable)
{
    const auto result = clienttest::run(CascadePreview::scan({}, fixedCounts({})));
    EXPECT_EQ(result.failedKinds, (std::vector<std::string>{"Discovery unavailable"}));
    EXPECT_TRUE(result.mayHaveDependents());
}

class DependentsCountTest : public ::testing::Test {
protected:
    DependentsCountTest() : client(clienttest::tokenConfig(server)) {}

    void seedPods(int count, const std::string& prefix, const std::string& ownerUID, bool controller)
    {
        for (int i = 0; i < count; ++i) {
            boost::json::object reference{{"apiVersion", "apps/v1"}, {"kind", "ReplicaSet"}, {"name", "rs"}, {"uid", ownerUID}};
            if (controller)
                reference["controller"] = true;
            server.seed(boost::json::object{
                {"apiVersion", "v1"},
                {"kind", "Pod"},
                {"metadata", {{"name", prefix + std::to_string(i)}, {"namespace", "shop"},
                              {"ownerReferences", boost::json::array{reference}}}},
                {"spec", {{"containers", boost::json::array{{{"name", "c"}, {"image", "nginx"}}}}}}});
        }
    }

    std::int64_t countPods(const std::string& ownerUID)
    {
        return clienttest::run(CascadePreview::countDependents(fullCatalog()[0], "shop", ownerUID, client));
    }

    kubetest::TestApiServer server;
    client::DynamicClient client;
};

TEST_F(DependentsCountTest, PagesOfFiveHundredMetadataOnlyItemsAreAllCounted)
{
    seedPods(1200, "mine-", "owner-1", false);
    seedPods(3, "other-", "owner-2", true);
    server.clearRequests();
    EXPECT_EQ(countPods("owner-1"), 1200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.path, "/api/v1/namespaces/shop/pods");
        EXPECT_EQ(request.query.at("limit"), "500");
        EXPECT_EQ(request.headers.at("accept"), "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1");
    }
    EXPECT_FALSE(requests[0].query.contains("continue"));
    EXPECT_TRUE(requests[1].query.contains("continue"));
}

TEST_F(DependentsCountTest, ResponsesThatAreNotListsFailTheKind)
{
    struct Case {
        std::string body;
        std::string failure; // "" when it counts
    };
    const std::vector<Case> cases{
        {R"({"kind":"Status","apiVersion":"v1","status":"Success"})", "HTTP 0: Dependent response is not a metadata list"},
        {R"({"kind":"PartialObjectMetadataList","apiVersion":"meta.k8s.io/v1","metadata":{},"items":null})", ""},
        {R"({"kind":"PodList","apiVersion":"v1","metadata":{},"items":[{"metadata":{"ownerReferences":[{"uid":"o"}]}}]})", ""},
        {R"({"kind":"PartialObjectMetadataList","apiVersion":"meta.k8s.io/v1","metadata":{"continue":"again"},"items":[]})",
         "HTTP 0: Dependent list did not end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.setFault("/api/v1/namespaces/shop/pods", kubetest::Fault::withStatus(200, c.body));
        const std::string failure =
            clienttest::failureOf(CascadePreview::countDependents(fullCatalog()[0], "shop", "o", client));
        EXPECT_EQ(failure, c.failure.empty() ? "no error" : c.failure);
    }
}

TEST_F(DependentsCountTest, AForbiddenKindIsReportedAsFailedByTheScan)
{
    server.setFault("/api/v1/namespaces/shop/pods", kubetest::Fault::withStatus(403, R"({"kind":"Status","code":403})"));
    const auto result = clienttest::run(CascadePreview::scan(fullCatalog(), [this](ResourceKind kind) {
        return CascadePreview::countDependents(std::move(kind), "shop", "o", client);
    }));
    EXPECT_EQ(result.failedKinds, (std::vector<std::string>{"Pod"}));
    EXPECT_TRUE(result.counts.empty());
    EXPECT_TRUE(result.mayHaveDependents());
}

} // namespace
} // namespace dorvane::writes
