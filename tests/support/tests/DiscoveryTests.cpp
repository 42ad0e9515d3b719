/*
 * Exercises the server's discovery endpoints over HTTP, where the Accept header decides whether
 * /apis and /api answer with one aggregated document or with the older separate lists. The tests
 * fetch through the fixture's get, parse the body and check the members a client would navigate
 * by. One test also posts a CustomResourceDefinition and deletes it again, checking that the
 * served paths and the aggregated document follow that change. Errors are covered too: unknown
 * paths give 404 and an unsupported media type gives 406.
 */
#include "tests/support/tests/ServerFixture.h"

namespace kubetest::testing {
namespace {

class DiscoveryTest : public ServerFixture {};

// The adjacent literals join into a single header value, so the comma ending the first one is
// needed. The order is v2, then v2beta1, then plain JSON.
const std::string aggregatedAccept =
    "application/json;as=APIGroupDiscoveryList;v=v2;g=apidiscovery.k8s.io,"
    "application/json;as=APIGroupDiscoveryList;v=v2beta1;g=apidiscovery.k8s.io,application/json";

TEST_F(DiscoveryTest, AggregatedDocumentIsChosenFromTheAcceptListWithItsContentType) {
    auto reply = get("/apis", aggregatedAccept);
    ASSERT_EQ(reply.status, 200);
    // The whole string is compared, so parameter order counts: the request writes as, v, g, while
    // the reply must carry g, v, as.
    EXPECT_EQ(reply.header("content-type"), "application/json;g=apidiscovery.k8s.io;v=v2;as=APIGroupDiscoveryList");
    auto document = parse(reply.body);
    EXPECT_EQ(document.at("kind"), "APIGroupDiscoveryList");
    EXPECT_EQ(document.at("apiVersion"), "apidiscovery.k8s.io/v2");
    // The loops skip whatever doesn't match, so their checks might not run at all. This flag makes
    // the test fail when apps, deployments or scale is absent.
    bool sawScale = false;
    for (const auto& item : document.at("items").as_array()) {
        if (item.at("metadata").at("name") != "apps") continue;
        EXPECT_TRUE(item.at("metadata").at("creationTimestamp").is_null());
        for (const auto& resource : item.at("versions").at(0).at("resources").as_array()) {
            if (resource.at("resource") != "deployments") continue;
            EXPECT_EQ(resource.at("responseKind").at("group"), "");
            EXPECT_EQ(resource.at("scope"), "Namespaced");
            for (const auto& sub : resource.at("subresources").as_array())
                if (sub.at("subresource") == "scale") {
                    sawScale = true;
                    // Scale is served below an apps resource, but its kind belongs to autoscaling,
                    // so the group has to be named here while deployments itself leaves it empty.
                    EXPECT_EQ(sub.at("responseKind").at("group"), "autoscaling");
                    EXPECT_EQ(sub.at("responseKind").at("kind"), "Scale");
                }
        }
    }
    EXPECT_TRUE(sawScale);

    // With v2 left out of the list, the server must settle for v2beta1 instead of falling through
    // to plain JSON.
    auto beta = get("/api", "application/json;as=APIGroupDiscoveryList;v=v2beta1;g=apidiscovery.k8s.io,application/json");
    EXPECT_EQ(parse(beta.body).at("apiVersion"), "apidiscovery.k8s.io/v2beta1");
    EXPECT_EQ(parse(beta.body).at("items").at(0).at("versions").at(0).at("version"), "v1");
}

TEST_F(DiscoveryTest, WithoutAggregationTheLegacyDocumentsAreServed) {
    auto groups = parse(get("/apis").body);
    EXPECT_EQ(groups.at("kind"), "APIGroupList");
    auto core = parse(get("/api/v1").body);
    EXPECT_EQ(core.at("kind"), "APIResourceList");
    // The core list must omit apiVersion although the apps list below must have it, so the two
    // can't be written identically.
    EXPECT_FALSE(core.contains("apiVersion"));
    auto apps = parse(get("/apis/apps/v1").body);
    EXPECT_EQ(apps.at("apiVersion"), "v1");
    bool scale = false;
    for (const auto& r : apps.at("resources").as_array())
        if (r.at("name") == "deployments/scale") {
            scale = true;
            EXPECT_EQ(r.at("group"), "autoscaling");
            EXPECT_EQ(r.at("version"), "v1");
        }
    EXPECT_TRUE(scale);
    EXPECT_EQ(parse(get("/api").body).at("versions").at(0), "v1");
    EXPECT_EQ(get("/apis/nothing.example.com/v1").status, 404);
    // Protobuf is the sole type offered, with no JSON to fall back on, hence 406 instead of a
    // document.
    EXPECT_EQ(get("/apis", "application/vnd.kubernetes.protobuf").status, 406);
}

TEST_F(DiscoveryTest, CreatingADefinitionServesItsResource) {
    auto definition = R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":"gizmos.example.org"},"spec":{"group":"example.org","scope":"Cluster",
        "names":{"plural":"gizmos","singular":"gizmo","kind":"Gizmo"},
        "versions":[{"name":"v1","served":true,"storage":true}]}})";
    // Asking first shows that the 200 further down results from the definition and not from
    // something already served.
    EXPECT_EQ(get("/apis/example.org/v1/gizmos").status, 404);
    auto created = call("POST", "/apis/apiextensions.k8s.io/v1/customresourcedefinitions", definition);
    ASSERT_EQ(created.status, 201) << created.body;
    auto list = get("/apis/example.org/v1/gizmos");
    EXPECT_EQ(list.status, 200);
    // The definition gives no list kind, so the expected name is the kind with "List" added: Gizmo
    // becomes GizmoList.
    EXPECT_EQ(parse(list.body).at("kind"), "GizmoList");
    std::string aggregated = get("/apis", aggregatedAccept).body;
    EXPECT_NE(aggregated.find("\"resource\":\"gizmos\""), std::string::npos);
    auto removed = call("DELETE", "/apis/apiextensions.k8s.io/v1/customresourcedefinitions/gizmos.example.org");
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(get("/apis/example.org/v1/gizmos").status, 404);
}

TEST_F(DiscoveryTest, VersionNamesTheServer) {
    auto version = parse(get("/version").body);
    EXPECT_EQ(version.at("major"), "1");
    EXPECT_EQ(version.at("gitVersion"), "v1.36.0");
}

TEST_F(DiscoveryTest, UnknownPathsAnswerTheServersNotFoundStatus) {
    // These cover an unknown root, an unknown group and an unknown version of the core API.
    for (const char* path : {"/nothing", "/apis/nowhere.example", "/api/v2"}) {
        auto reply = get(path);
        EXPECT_EQ(reply.status, 404) << path;
        // The body is compared as text, not parsed, so key order, spacing and the empty metadata
        // and details objects all matter.
        EXPECT_EQ(reply.body, R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure",)"
                              R"("message":"the server could not find the requested resource","reason":"NotFound",)"
                              R"("details":{},"code":404})")
            << path;
    }
}

}  // namespace
}  // namespace kubetest::testing
