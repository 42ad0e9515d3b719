/*
 * Checks that the server's controller builds an EndpointSlice for a service with a selector and
 * keeps it in step with pods and the service itself. Tests put objects straight into the server's
 * store, then poll with slicesWhen until the slices reach the expected shape. The assertions
 * afterwards work on the copy it returns, not on live state.
 */
#include "tests/support/tests/ServerFixture.h"

#include <thread>

namespace kubetest::testing {
namespace {

class EndpointSliceTest : public ServerFixture {
protected:
    // The arguments are spliced into JSON text without escaping, so they must not contain quotes
    // or backslashes. The label app=web and the port name http are fixed because the services
    // below select and resolve by them.
    void seedPod(const std::string& name, const std::string& ip, bool ready) {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
                                       R"(","namespace":"default","labels":{"app":"web"}},
            "spec":{"nodeName":"node-a","containers":[{"name":"app","image":"app:1","ports":[{"name":"http","containerPort":8080}]}]},
            "status":{"phase":"Running","podIP":")" + ip + R"(","conditions":[{"type":"Ready","status":")" +
                                       (ready ? "True" : "False") + R"("}]}})")
                        .as_object());
    }
    // The controller works on its own thread: wait (generously) for the slices to match.
    std::vector<boost::json::object> slicesWhen(const std::function<bool(const std::vector<boost::json::object>&)>& ready) {
        // A steady clock keeps the limit unaffected by changes to the system time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            std::vector<boost::json::object> slices;
            // Slices lacking the service-name label are left out, so a predicate counts just those
            // tied to a service.
            for (auto& slice : server.objects({"discovery.k8s.io", "endpointslices"}, "default"))
                if (json(slice, "metadata", "labels").if_contains("kubernetes.io/service-name")) slices.push_back(slice);
            // On timeout the latest slices are returned even though the predicate failed, so
            // callers must assert the result again before indexing into it. The predicate runs at
            // least once.
            if (ready(slices) || std::chrono::steady_clock::now() > deadline) return slices;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Looks up o[a][b] and yields an empty object when either level is missing or not an object.
    // The result may refer into o, so o must outlive it; the static object gives the fallback an
    // equally lasting address.
    static const boost::json::object& json(const boost::json::object& o, const char* a, const char* b) {
        static const boost::json::object empty;
        const auto* first = o.if_contains(a);
        if (!first || !first->is_object()) return empty;
        const auto* second = first->as_object().if_contains(b);
        return second && second->is_object() ? second->as_object() : empty;
    }
};

TEST_F(EndpointSliceTest, AServiceGetsASliceOfItsPodsThatFollowsThem) {
    // Seeded as b then a, yet endpoint 0 is expected to be web-a, so the slice must order pods by
    // name and not by arrival. The unready pod is still listed, with ready set to false.
    seedPod("web-b", "10.244.0.11", true);
    seedPod("web-a", "10.244.0.10", false);
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"web","namespace":"default"},
        "spec":{"selector":{"app":"web"},"ports":[{"name":"web","port":80,"targetPort":"http","protocol":"TCP"}]}})").as_object());
    // Waiting for both endpoints avoids judging a half-built slice, and testing the size first
    // keeps s[0] from being read on an empty list.
    auto slices = slicesWhen([](const auto& s) { return s.size() == 1 && s[0].at("endpoints").as_array().size() == 2; });
    ASSERT_EQ(slices.size(), 1u);
    // This reference and endpoints below point into slices, so neither may be used once slices is
    // reassigned after the pod removal.
    const auto& slice = slices[0];
    EXPECT_EQ(slice.at("metadata").at("labels").at("kubernetes.io/service-name"), "web");
    EXPECT_EQ(slice.at("addressType"), "IPv4");
    EXPECT_EQ(slice.at("ports").at(0).at("port"), 8080) << "the named target port resolved in the pods";
    // The port's name comes from the service, "web", even though its number was found through the
    // pod's port named "http".
    EXPECT_EQ(slice.at("ports").at(0).at("name"), "web");
    const auto& endpoints = slice.at("endpoints").as_array();
    EXPECT_EQ(endpoints.at(0).at("targetRef").at("name"), "web-a");
    EXPECT_EQ(endpoints.at(0).at("conditions").at("ready"), false);
    EXPECT_EQ(endpoints.at(1).at("addresses").at(0), "10.244.0.11");
    EXPECT_EQ(endpoints.at(1).at("conditions").at("ready"), true);
    EXPECT_EQ(endpoints.at(1).at("nodeName"), "node-a");
    EXPECT_EQ(slice.at("metadata").at("ownerReferences").at(0).at("kind"), "Service");

    server.remove({{"", "pods"}, "default", "web-a"});
    slices = slicesWhen([](const auto& s) { return s.size() == 1 && s[0].at("endpoints").as_array().size() == 1; });
    ASSERT_EQ(slices.size(), 1u);
    EXPECT_EQ(slices[0].at("endpoints").at(0).at("targetRef").at("name"), "web-b");

    server.remove({{"", "services"}, "default", "web"});
    auto left = slicesWhen([](const auto& s) { return s.empty(); });
    EXPECT_TRUE(left.empty()) << (left.empty() ? "" : boost::json::serialize(left[0]));
}

TEST_F(EndpointSliceTest, AServiceWithoutASelectorGetsNoManagedSlice) {
    seedPod("web-a", "10.244.0.10", true);
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"external","namespace":"default"},
        "spec":{"ports":[{"port":80}]}})").as_object());
    // Absence can't be waited for, so this second service gives the poll something to end on.
    // Seeing exactly one slice then shows that the earlier service without a selector has none.
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"web","namespace":"default"},
        "spec":{"selector":{"app":"web"},"ports":[{"port":80,"targetPort":8080}]}})").as_object());
    auto slices = slicesWhen([](const auto& s) { return !s.empty(); });
    ASSERT_EQ(slices.size(), 1u);
    EXPECT_EQ(slices[0].at("metadata").at("labels").at("kubernetes.io/service-name"), "web");
    EXPECT_EQ(slices[0].at("ports").at(0).at("port"), 8080);
}

}  // namespace
}  // namespace kubetest::testing
