/*
 * Checks the planning half of a node drain: turning a pod document into facts, sorting those facts
 * into a disposition under given options, wording the equivalent kubectl command, and listing a
 * node's pods. The plan tests are pure and feed literal JSON straight to the functions. The
 * listing tests run a real client against a local test API server and either seed pods or replace
 * the response of the pod endpoint with a chosen body. A listing is all or nothing: a page that
 * fails a check yields an error text and no pods.
 */
#include "Dorvane/writes/NodeDrain.h"

#include "Dorvane/client/DynamicClient.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/support/TestApiServer.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace dorvane::writes {
namespace {

using client::JSONValue;
using D = NodeDrain::Disposition;

// Both extras are pasted in as raw JSON text after an existing member, so a non-empty one must
// begin with a comma. With no extras the pod has no owner, and with the standard options it counts
// as unmanaged.
std::string pod(std::string_view metadataExtra, std::string_view specExtra = "")
{
    return std::string(R"({"metadata":{"name":"p","namespace":"n","uid":"u","resourceVersion":"1")") +
           std::string(metadataExtra) + R"(},"spec":{"nodeName":"n1")" + std::string(specExtra) + "}}";
}

TEST(NodeDrainPlan, FactsAndDispositionsFirstMatchWins)
{
    struct Case {
        std::string document;
        NodeDrain::Options options;
        D expected;
    };
    const std::string replicaSet = R"(,"ownerReferences":[{"kind":"ReplicaSet","controller":true}])";
    // The DaemonSet entry has no `controller` flag, so the ReplicaSet decides how this pod is
    // treated.
    const std::string daemonSet = R"(,"ownerReferences":[{"kind":"ReplicaSet","controller":true},{"kind":"DaemonSet"}])";
    const std::string realDaemonSet = R"(,"ownerReferences":[{"kind":"DaemonSet","controller":true}])";
    const NodeDrain::Options standard;
    NodeDrain::Options strict;
    strict.ignoreDaemonSets = false;
    NodeDrain::Options forced;
    forced.force = true;
    // Several rows meet more than one condition and so fix the order of the checks. A mirror pod
    // that is also being deleted is skipped, not waited for; a terminating DaemonSet pod is waited
    // for even under `strict`; an ownerless pod with an emptyDir is blocked as unmanaged, and once
    // `force` lifts that, the emptyDir blocks it instead. A `controller` given as the string
    // "true" does not count, nor does an `emptyDir` that is null.
    const std::vector<Case> cases{
        {pod(replicaSet), standard, D::evict},
        {pod(daemonSet), standard, D::evict}, // the DaemonSet reference is not the controller
        {pod(R"(,"ownerReferences":[{"kind":"ReplicaSet","controller":"true"}])"), standard, D::blockedUnmanaged},
        {pod(realDaemonSet), standard, D::skipDaemonSet},
        {pod(realDaemonSet), strict, D::blockedDaemonSet},
        {pod(realDaemonSet + R"(,"deletionTimestamp":"x")"), strict, D::waitForTermination},
        {pod(R"(,"annotations":{"kubernetes.io/config.mirror":""},"deletionTimestamp":"x")"), standard, D::skipMirror},
        {pod(replicaSet, R"(,"volumes":[{"name":"d","emptyDir":{}}])"), standard, D::blockedEmptyDir},
        {pod(replicaSet, R"(,"volumes":[{"name":"d","emptyDir":null},{"name":"h","hostPath":{"path":"/"}}])"), standard, D::evict},
        {pod("", R"(,"volumes":[{"name":"d","emptyDir":{}}])"), standard, D::blockedUnmanaged},
        {pod("", R"(,"volumes":[{"name":"d","emptyDir":{}}])"), forced, D::blockedEmptyDir},
    };
    for (const auto& c : cases) {
        const auto facts = NodeDrain::podFacts(JSONValue::parse(c.document));
        ASSERT_TRUE(facts) << c.document;
        EXPECT_EQ(NodeDrain::disposition(*facts, c.options), c.expected) << c.document;
    }
    // An identity that is incomplete gives no facts at all, so such a pod can't reach
    // `disposition`.
    EXPECT_FALSE(NodeDrain::podFacts(JSONValue::parse(R"({"metadata":{"name":"p","namespace":"n","uid":"u","resourceVersion":""},"spec":{}})")));
    EXPECT_FALSE(NodeDrain::podFacts(JSONValue::parse(R"({"metadata":{"name":"p","namespace":"n","uid":"u","resourceVersion":"1"}})")));
}

TEST(NodeDrainPlan, CommandAndServerMessage)
{
    // The grace period is optional, and 0 is a real setting: it is printed as `--grace-period=0`,
    // while default options print no grace flag.
    NodeDrain::Options all{true, true, true, 0};
    EXPECT_EQ(NodeDrain::kubectlCommand("n1", all), "kubectl drain n1 --ignore-daemonsets --delete-emptydir-data --force --grace-period=0");
    // The space makes the node name need shell quoting; n1 above is left bare.
    EXPECT_EQ(NodeDrain::kubectlCommand("n 1", NodeDrain::Options{}), "kubectl drain 'n 1' --ignore-daemonsets");
    EXPECT_EQ(NodeDrain::serverMessage(R"({"kind":"Status","message":"budget"})"), "budget");
    EXPECT_EQ(NodeDrain::serverMessage("forbidden"), "forbidden");
    // A `message` that isn't a string is treated like a body that isn't JSON: the raw text is
    // returned, so the user still sees what the server sent.
    EXPECT_EQ(NodeDrain::serverMessage(R"({"message":5})"), R"({"message":5})");
}

class PodListingTest : public ::testing::Test {
protected:
    // The client's configuration is built from `server`, so `server` must stay declared before
    // `client`; members are initialised in declaration order and destroyed in reverse.
    PodListingTest() : client(clienttest::tokenConfig(server)) {}

    std::string failure(const std::string& body)
    {
        // The status is 200, so an error returned here comes from the listing's own checks of the
        // body and not from the HTTP layer.
        server.setFault("/api/v1/pods", kubetest::Fault::withStatus(200, body));
        return clienttest::failureOf(NodeDrain::listPodsOnNode(client, "n1"));
    }

    kubetest::TestApiServer server;
    client::DynamicClient client;
};

TEST_F(PodListingTest, ListsTheNodesPodsThroughTheFieldSelector)
{
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})").as_object());
    for (const char* node : {"n1", "n1", "n2"}) {
        // The counter outlives each pass of the loop and gives the names p0, p1 and p2; p0 and p1
        // land on n1, p2 on n2.
        static int i = 0;
        server.seed(boost::json::object{{"apiVersion", "v1"}, {"kind", "Pod"},
            {"metadata", {{"name", "p" + std::to_string(i++)}, {"namespace", "shop"}}},
            {"spec", {{"nodeName", node}, {"containers", boost::json::array{{{"name", "c"}, {"image", "nginx"}}}}}}});
    }
    const auto pods = clienttest::run(NodeDrain::listPodsOnNode(client, "n1"));
    EXPECT_EQ(pods.size(), 2u);
    const auto request = server.requests().back();
    EXPECT_EQ(request.query.at("fieldSelector"), "spec.nodeName=n1");
    EXPECT_EQ(request.query.at("limit"), "500");
}

TEST_F(PodListingTest, ABadPageDiscardsTheWholeListing)
{
    const std::string item = R"({"metadata":{"name":"p","namespace":"n","uid":"u","resourceVersion":"1"},"spec":{"nodeName":"n1"}})";
    EXPECT_EQ(failure(R"({"kind":"List","metadata":{"resourceVersion":"1"},"items":[]})"),
              "HTTP 409 (conflict): Pod list is incomplete. Reload the drain plan.");
    EXPECT_EQ(failure(R"({"kind":"PodList","metadata":{"resourceVersion":""},"items":[]})"),
              "HTTP 409 (conflict): Pod list is incomplete. Reload the drain plan.");
    EXPECT_EQ(failure(R"({"kind":"PodList","metadata":{"resourceVersion":"1"},"items":{}})"),
              "HTTP 409 (conflict): Invalid pod list. Reload the drain plan.");
    // The pod is complete, but it sits on n2 while n1 was asked for, so the listing doesn't rely
    // on the server's filter alone.
    EXPECT_EQ(failure(R"({"kind":"PodList","metadata":{"resourceVersion":"1"},"items":[{"metadata":{"name":"p","namespace":"n","uid":"u","resourceVersion":"1"},"spec":{"nodeName":"n2"}}]})"),
              "HTTP 409 (conflict): A pod could not be identified. Reload the drain plan.");
    EXPECT_EQ(failure(R"({"kind":"PodList","metadata":{"resourceVersion":"1","continue":5},"items":[]})"),
              "HTTP 409 (conflict): Invalid pod list continuation. Reload the drain plan.");
    EXPECT_EQ(failure(R"({"kind":"PodList","metadata":{"resourceVersion":"1","continue":"t"},"items":[]})"),
              "HTTP 409 (conflict): Pod list pagination did not complete.");
    EXPECT_EQ(failure(R"({"kind":"PodList","metadata":{"resourceVersion":"1"},"items":[)" + item + "," + item + "]}"),
              "HTTP 409 (conflict): Pod list contains duplicate identities. Reload the drain plan.");
    // Null `items` is accepted as an empty list and an empty `continue` as the last page, unlike
    // the object and the number refused above.
    EXPECT_EQ(failure(R"({"kind":"PodList","metadata":{"resourceVersion":"1","continue":""},"items":null})"), "no error");
}

} // namespace
} // namespace dorvane::writes
