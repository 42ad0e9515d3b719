/*
 * Checks how a service and one of its ports become a pod and a port on it, by seeding objects in a
 * test API server and running the resolver through a client. Slices come about in two ways: for a
 * Service with a selector the server's controller writes them, so those tests wait for the
 * endpoints first, while the others seed slices directly to reach odd shapes. Results are compared
 * as targets, as exceptions or, in the table, as one line of text that holds either the target or
 * the error's description.
 */
#include "Dorvane/streaming/ServiceBackendResolver.h"

#include "Dorvane/client/DecodingError.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <thread>

using dorvane::client::DynamicClient;
using dorvane::streaming::PortForwardTarget;
using ResolveError = dorvane::streaming::ServiceBackendResolver::ResolveError;
namespace resolver = dorvane::streaming::ServiceBackendResolver;

namespace {

class ServiceBackendResolverTest : public testing::Test {
protected:
    // The body runs before any member is destroyed, so the client shuts down while the server
    // still exists.
    ~ServiceBackendResolverTest() override { client.shutdown(); }

    boost::json::object seed(const std::string& json) { return server.seed(boost::json::parse(json).as_object()); }

    // Both container ports have names, so a service's targetPort can refer to them. The last part
    // of the pod IP is 10 plus the length of the name: "web-a" gets 15, as does any other name of
    // five characters.
    void seedPod(const std::string& name, bool ready)
    {
        seed(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
             R"(","namespace":"default","labels":{"app":"web"}},
            "spec":{"containers":[{"name":"app","image":"app:1","ports":[{"name":"http","containerPort":8080},
                {"name":"metrics","containerPort":9090}]}]},
            "status":{"phase":"Running","podIP":"10.244.0.)" +
             std::to_string(10 + name.size()) + R"(","conditions":[{"type":"Ready","status":")" +
             (ready ? "True" : "False") + R"("}]}})");
    }

    // A slice of `service` as a cluster without a selector would carry it: written by hand.
    void seedSlice(const std::string& service, int index, const std::string& ports, const std::string& endpoints)
    {
        // `ports` and `endpoints` are pasted in as they are and must be JSON arrays. The index
        // keeps the names of one service's slices apart; what ties a slice to its service is the
        // label, which the resolver selects by.
        seed(R"({"apiVersion":"discovery.k8s.io/v1","kind":"EndpointSlice","metadata":{"name":")" + service + "-" +
             std::to_string(index) + R"(","namespace":"default","labels":{"kubernetes.io/service-name":")" +
             service + R"("}},"addressType":"IPv4","ports":)" + ports + R"(,"endpoints":)" + endpoints + "}");
    }

    // The controller of the test server writes a selector's slices on its own thread.
    void waitForEndpoints(const std::string& service, std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& slice : server.objects({"discovery.k8s.io", "endpointslices"}, "default")) {
                const auto& labels = slice.at("metadata").as_object().if_contains("labels");
                // Labels and endpoints may be absent, so they are looked up as pointers and a
                // slice without them is passed over.
                const auto* owner = labels ? labels->as_object().if_contains("kubernetes.io/service-name") : nullptr;
                const auto* endpoints = slice.if_contains("endpoints");
                // One slice must hold exactly `count` endpoints; they are not added up across
                // slices, and endpoints that are not ready count too.
                if (owner && *owner == service.c_str() && endpoints && endpoints->as_array().size() == count)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // FAIL leaves only this helper, so the calling test goes on and may report further
        // failures.
        FAIL() << "no slice of " << service << " with " << count << " endpoints";
    }

    PortForwardTarget resolve(const std::string& service, std::optional<std::string> portName, std::int64_t port)
    {
        // Errors of the coroutine come out as exceptions, which outcome() and the EXPECT_THROW
        // checks depend on.
        return clienttest::run(resolver::resolve(client, "default", service, std::move(portName), port));
    }

    // The description of the resolve error, or "resolved <namespace>/<pod>:<port>".
    std::string outcome(const std::string& service, std::optional<std::string> portName, std::int64_t port)
    {
        // Only a ResolveError becomes text; any other exception leaves this method and fails the
        // test.
        try {
            auto target = resolve(service, std::move(portName), port);
            return "resolved " + target.namespaceName + "/" + target.pod + ":" + std::to_string(target.remotePort);
        } catch (const ResolveError& error) {
            return error.description();
        }
    }

    // Declared before the client because the client's configuration is made from it.
    kubetest::TestApiServer server;
    DynamicClient client{clienttest::tokenConfig(server)};
};

} // namespace

TEST_F(ServiceBackendResolverTest, ResolvesTheSelectedReadyPodByPortName)
{
    // web-a sorts first but is not ready, so the expected web-b shows that readiness counts before
    // the order of names.
    seedPod("web-b", true);
    seedPod("web-a", false);
    seedPod("web-c", true);
    // The service calls its port "web" while the pod calls it "http". The slice carries the
    // service's name with the pod's number, so asking for "web" gives 8080.
    seed(R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"web","namespace":"default"},
        "spec":{"selector":{"app":"web"},"ports":[{"name":"web","port":80,"targetPort":"http","protocol":"TCP"},
            {"name":"metrics","port":9100,"targetPort":"metrics","protocol":"TCP"}]}})");
    // Three, not two: the pod that is not ready is listed as well.
    waitForEndpoints("web", 3);

    EXPECT_EQ(resolve("web", "web", 80), (PortForwardTarget{"default", "web-b", 8080}));
    EXPECT_EQ(resolve("web", "metrics", 9100), (PortForwardTarget{"default", "web-b", 9090}));
    // The newest request is the slice list of the second resolve; the label selector must be its
    // only query parameter.
    const auto request = server.requests().back();
    EXPECT_EQ(request.path, "/apis/discovery.k8s.io/v1/namespaces/default/endpointslices");
    EXPECT_EQ(request.query.at("labelSelector"), "kubernetes.io/service-name=web");
    EXPECT_EQ(request.query.size(), 1u);

    // This leaves web-a, still not ready, and web-c. Without the wait the old slice could still
    // name web-b.
    server.remove({{"", "pods"}, "default", "web-b"});
    waitForEndpoints("web", 2);
    EXPECT_EQ(resolve("web", "web", 80), (PortForwardTarget{"default", "web-c", 8080})) << "follows the endpoints";
}

TEST_F(ServiceBackendResolverTest, ResolvesByTheOnlyTcpPortWhenNoNameMatches)
{
    seedPod("web-a", true);
    // The port has neither name nor protocol. A missing protocol counts as TCP, so this is the
    // slice's only TCP port and is used both for no name and for one that does not match.
    seed(R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"plain","namespace":"default"},
        "spec":{"selector":{"app":"web"},"ports":[{"port":80,"targetPort":8080}]}})");
    waitForEndpoints("plain", 1);

    EXPECT_EQ(resolve("plain", std::nullopt, 80), (PortForwardTarget{"default", "web-a", 8080}));
    EXPECT_EQ(resolve("plain", "renamed", 80), (PortForwardTarget{"default", "web-a", 8080}));
}

TEST_F(ServiceBackendResolverTest, ChoosesFromHandWrittenSlices)
{
    // The pod's namespace differs from the service's "default", so a result of "other/pod-b" shows
    // that it comes from targetRef.
    const std::string ready = R"({"conditions":{"ready":true},"targetRef":{"kind":"Pod","name":"pod-b","namespace":"other"}})";
    // `port` is the service's port, which shows up only in the error text when no port name was
    // given.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> slices; // ports, endpoints
        std::optional<std::string> portName;
        std::int64_t port;
        std::string expected;
    };
    // "emptyname" treats "" as no name, hence 8080 in its text. In "readiness" only an explicit
    // false excludes a pod: pod-c and pod-d both qualify, and pod-c wins by name although it is
    // terminating. In "notpods" a missing reference, another kind, the wrong letter case and a
    // missing name each rule an endpoint out, while "readiness" accepts a missing kind. "several"
    // pools the slices that have the port: pod-k beats pod-m and keeps its own slice's 8081, and
    // pod-a is ignored because its slice has no "web".
    const std::vector<Case> cases = {
        {"none", {}, "web", 80, "Service none has no endpoints \u2014 nothing is selected by it yet."},
        {"empty", {{R"([{"name":"web","port":8080}])", "[]"}}, "web", 80,
         "Service empty has no endpoints \u2014 nothing is selected by it yet."},
        {"noproto", {{R"([{"name":"metrics","port":9090}])", "[" + ready + "]"}}, "metrics", 9100,
         "resolved other/pod-b:9090"},
        {"onlytcp", {{R"([{"name":"dns","port":53,"protocol":"UDP"},{"name":"x","port":8443,"protocol":"TCP"}])",
                      "[" + ready + "]"}},
         "https", 443, "resolved other/pod-b:8443"},
        {"twonamed", {{R"([{"name":"a","port":1},{"name":"b","port":2}])", "[" + ready + "]"}}, "metrics", 9100,
         "No endpoint serves port metrics of service twonamed."},
        {"twounnamed", {{R"([{"name":"a","port":1},{"name":"b","port":2}])", "[" + ready + "]"}}, std::nullopt, 8080,
         "No endpoint serves port 8080 of service twounnamed."},
        {"emptyname", {{R"([{"name":"a","port":1},{"name":"b","port":2}])", "[" + ready + "]"}}, "", 8080,
         "No endpoint serves port 8080 of service emptyname."},
        {"udp", {{R"([{"name":"dns","port":53,"protocol":"UDP"}])", "[" + ready + "]"}}, "dns", 53,
         "No endpoint serves port dns of service udp."},
        {"unnumbered", {{R"([{"name":"web"}])", "[" + ready + "]"}}, "web", 80,
         "No endpoint serves port web of service unnumbered."},
        {"readiness",
         {{R"([{"name":"web","port":8080}])",
           R"([{"conditions":{"ready":false},"targetRef":{"name":"pod-a"}},
               {"conditions":{"terminating":true},"targetRef":{"name":"pod-c"}},
               {"targetRef":{"name":"pod-d"}}])"}},
         "web", 80, "resolved default/pod-c:8080"},
        {"notpods",
         {{R"([{"name":"web","port":8080}])",
           R"([{"conditions":{"ready":true}},{"targetRef":{"kind":"Node","name":"a"}},
               {"targetRef":{"kind":"pod","name":"b"}},{"targetRef":{"kind":"Pod"}}])"}},
         "web", 80, "No ready pod is backing service notpods right now."},
        {"several",
         {{R"([{"name":"web","port":8080}])", R"([{"targetRef":{"name":"pod-m"}}])"},
          {R"([{"name":"web","port":8081}])", R"([{"targetRef":{"name":"pod-k"}},{"targetRef":{"name":"pod-z"}}])"},
          {R"([{"name":"other","port":1}])", R"([{"targetRef":{"name":"pod-a"}}])"}},
         "web", 80, "resolved default/pod-k:8081"},
    };
    // All cases share one server; each has its own service name, so slices left by earlier cases
    // are not selected.
    for (const auto& item : cases) {
        int index = 0;
        for (const auto& [ports, endpoints] : item.slices)
            seedSlice(item.name, index++, ports, endpoints);
        EXPECT_EQ(outcome(item.name, item.portName, item.port), item.expected) << item.name;
    }
}

TEST_F(ServiceBackendResolverTest, AValueOfTheWrongTypeFailsTheWholeList)
{
    seedSlice("bad", 0, R"([{"name":"web","port":8080}])", R"([{"targetRef":{"name":"pod-a"}}])");
    // The port number is a string here. Slice 0 alone would resolve to pod-a:8080, so the
    // exception shows that a malformed slice is not just skipped.
    seedSlice("bad", 1, R"([{"name":"web","port":"8080"}])", R"([{"targetRef":{"name":"pod-b"}}])");
    EXPECT_THROW(resolve("bad", "web", 80), dorvane::client::DecodingError);
}

TEST_F(ServiceBackendResolverTest, ServerErrorsPassThroughUnchanged)
{
    // The fault sits on the list request itself, so the 403 must surface as the client's own error
    // type.
    server.setFault("/apis/discovery.k8s.io/v1/namespaces/default/endpointslices",
                    kubetest::Fault::withStatus(403, R"({"kind":"Status","message":"forbidden","code":403})"));
    EXPECT_THROW(resolve("web", "web", 80), dorvane::client::DynamicClientError);
}

TEST_F(ServiceBackendResolverTest, ANamespaceThatIsNotOnePathSegmentIsRefusedBeforeAnyRequest)
{
    // Drops whatever was recorded earlier, so the final check speaks only for the three names
    // below.
    server.clearRequests();
    // One name steps up a level, one brings its own slashes and one is empty; each would change
    // the shape of the path.
    for (const std::string name : {"..", "default/../kube-system", ""})
        EXPECT_EQ(clienttest::failureOf(resolver::resolve(client, name, "web", std::nullopt, 80)),
                  "Could not build request URL for /apis/discovery.k8s.io/v1/namespaces/" + name + "/endpointslices");
    EXPECT_TRUE(server.requests().empty());
}
