#include "tests/support/tests/ServerFixture.h"

namespace kubetest::testing {
namespace {

class ListTest : public ServerFixture {
protected:
    void SetUp() override {
        for (int i = 0; i < 7; ++i)
            seedPod(i < 4 ? "default" : "kube-system", "pod-" + std::to_string(i),
                    i % 2 ? R"({"app":"web","tier":"front"})" : R"({"app":"db"})");
    }
    std::vector<std::string> names(const std::string& body) {
        std::vector<std::string> out;
        auto document = parse(body);
        for (const auto& item : document.at("items").as_array())
            out.emplace_back(item.at("metadata").at("name").as_string());
        return out;
    }
};

TEST_F(ListTest, PagesWithLimitAndContinueCoverEveryItemOnceAtOneVersion) {
    std::vector<std::string> seen;
    std::string token;
    std::string version;
    int pages = 0;
    do {
        auto reply = get("/api/v1/pods?limit=3" + (token.empty() ? "" : "&continue=" + token));
        ASSERT_EQ(reply.status, 200) << reply.body;
        auto document = parse(reply.body);
        auto meta = document.at("metadata").as_object();
        if (version.empty()) version = meta.at("resourceVersion").as_string();
        EXPECT_EQ(meta.at("resourceVersion").as_string(), version);
        for (const auto& n : names(reply.body)) seen.push_back(n);
        token = meta.contains("continue") ? std::string(meta.at("continue").as_string()) : "";
        if (pages == 0) {
            EXPECT_EQ(meta.at("remainingItemCount"), 4);
        }
        ++pages;
    } while (!token.empty() && pages < 10);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"pod-0", "pod-1", "pod-2", "pod-3", "pod-4", "pod-5", "pod-6"}));
}

TEST_F(ListTest, RemainingItemCountCountsTheRestOfTheScopeOnEveryPage) {
    // Namespaces whose names sort right beside "default" and "kube-system" must not be counted in them.
    for (const std::string ns : {"default-a", "defaultz", "kube-system0", "kube"}) seedPod(ns, "neighbour");
    struct Case {
        std::string path;
        std::vector<int> remaining;   // on each page but the last
    } cases[] = {
        {"/api/v1/namespaces/default/pods?limit=1", {3, 2, 1}},
        {"/api/v1/namespaces/default/pods?limit=3", {1}},
        {"/api/v1/namespaces/kube-system/pods?limit=2", {1}},
        {"/api/v1/pods?limit=4", {7, 3}},
        {"/api/v1/namespaces/default/pods?limit=4", {}},
    };
    for (const auto& c : cases) {
        std::vector<int> got;
        std::string token;
        do {
            std::string escaped;
            for (char ch : token) escaped += ch == '+' ? "%2B" : ch == '/' ? "%2F" : ch == '=' ? "%3D" : std::string(1, ch);
            auto reply = get(c.path + (token.empty() ? "" : "&continue=" + escaped));
            ASSERT_EQ(reply.status, 200) << reply.body;
            auto meta = parse(reply.body).at("metadata").as_object();
            token = meta.contains("continue") ? std::string(meta.at("continue").as_string()) : "";
            if (!token.empty()) got.push_back(static_cast<int>(meta.at("remainingItemCount").as_int64()));
        } while (!token.empty() && got.size() < 10);
        EXPECT_EQ(got, c.remaining) << c.path;
    }
}

TEST_F(ListTest, ItemsOfBuiltInListsCarryNoKind) {
    auto document = parse(get("/api/v1/namespaces/default/pods").body);
    EXPECT_EQ(document.at("kind"), "PodList");
    EXPECT_EQ(document.at("apiVersion"), "v1");
    EXPECT_FALSE(document.at("items").at(0).as_object().contains("kind"));
}

TEST_F(ListTest, LabelAndFieldSelectorsFilter) {
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    for (const auto& [query, expected] : std::vector<Case>{
             {"labelSelector=app%3Dweb", {"pod-1", "pod-3", "pod-5"}},
             {"labelSelector=app%20in%20(web),tier", {"pod-1", "pod-3", "pod-5"}},
             {"labelSelector=!tier", {"pod-0", "pod-2", "pod-4", "pod-6"}},
             {"labelSelector=app!%3Dweb,app%20notin%20(x)", {"pod-0", "pod-2", "pod-4", "pod-6"}},
             {"fieldSelector=metadata.namespace%3Dkube-system", {"pod-4", "pod-5", "pod-6"}},
             {"fieldSelector=metadata.name%3D%3Dpod-2", {"pod-2"}},
             {"fieldSelector=metadata.name!%3Dpod-2,spec.nodeName%3Dnode-a,metadata.namespace%3Ddefault", {"pod-0", "pod-1", "pod-3"}},
             {"fieldSelector=status.phase%3DPending&labelSelector=app%3Ddb", {"pod-0", "pod-2", "pod-4", "pod-6"}},
         }) {
        auto reply = get("/api/v1/pods?" + query);
        ASSERT_EQ(reply.status, 200) << query << ": " << reply.body;
        EXPECT_EQ(names(reply.body), expected) << query;
    }
}

TEST_F(ListTest, BadSelectorsAre400) {
    for (const std::string query : {"labelSelector=app%20in%20(", "labelSelector=-bad", "labelSelector=a%3D-b",
                                    "fieldSelector=spec.color%3Dred", "fieldSelector=nonsense", "limit=x"}) {
        auto reply = get("/api/v1/pods?" + query);
        EXPECT_EQ(reply.status, 400) << query;
        auto status = parse(reply.body);
        EXPECT_EQ(status.at("reason"), "BadRequest") << query;
    }
    EXPECT_EQ(parse(get("/api/v1/pods?fieldSelector=spec.color%3Dred").body).at("message"),
              "field label not supported: spec.color");
}

TEST_F(ListTest, AnExpiredContinueTokenIs410) {
    auto first = parse(get("/api/v1/pods?limit=2").body);
    std::string token(first.at("metadata").at("continue").as_string());
    seedPod("default", "later");
    server.setWatchHistoryWindow(0);
    auto reply = get("/api/v1/pods?limit=2&continue=" + token);
    EXPECT_EQ(reply.status, 410);
    EXPECT_EQ(parse(reply.body).at("reason"), "Expired");
}

TEST_F(ListTest, GetOfMissingObjectAndUnknownResourceAre404) {
    auto missing = get("/api/v1/namespaces/default/pods/nope");
    EXPECT_EQ(missing.status, 404);
    auto status = parse(missing.body);
    EXPECT_EQ(status.at("message"), "pods \"nope\" not found");
    EXPECT_EQ(status.at("details").at("kind"), "pods");
    auto apps = get("/apis/apps/v1/namespaces/default/deployments/nope");
    EXPECT_EQ(parse(apps.body).at("message"), "deployments.apps \"nope\" not found");
    EXPECT_EQ(get("/api/v1/frobs").status, 404);
}

TEST_F(ListTest, MetadataOnlyListsCarryPartialObjectMetadata) {
    auto reply = get("/api/v1/namespaces/default/pods", "application/json;as=PartialObjectMetadataList;v=v1;g=meta.k8s.io,application/json");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-type"), "application/json;as=PartialObjectMetadataList;v=v1;g=meta.k8s.io");
    auto document = parse(reply.body);
    EXPECT_EQ(document.at("kind"), "PartialObjectMetadataList");
    const auto& item = document.at("items").at(0).as_object();
    EXPECT_EQ(item.at("kind"), "PartialObjectMetadata");
    EXPECT_FALSE(item.contains("spec"));
    EXPECT_EQ(item.at("metadata").at("name"), "pod-0");
}

TEST_F(ListTest, LargeAnswersAreGzippedWhenTheClientAcceptsIt) {
    for (int i = 0; i < 700; ++i) seedPod("default", "bulk-" + std::to_string(i));
    auto plain = call("GET", "/api/v1/pods", {}, {{"Accept", "application/json"}});
    EXPECT_EQ(plain.header("content-encoding"), "");
    HttpsClient client(server);
    auto zipped = client.request("GET", "/api/v1/pods", {}, {{"Accept", "application/json"}, {"Accept-Encoding", "gzip"}});
    EXPECT_EQ(zipped.header("content-encoding"), "gzip");
    EXPECT_LT(zipped.body.size(), plain.body.size());
    EXPECT_EQ(static_cast<unsigned char>(zipped.body[0]), 0x1f);
}

}  // namespace
}  // namespace kubetest::testing
