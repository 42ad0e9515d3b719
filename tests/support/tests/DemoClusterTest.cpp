/*
 * Starts an in-process API server with a seeded demo cluster and checks that its objects agree
 * with one another and change as a Kubernetes cluster's would. Tests read the stored objects
 * straight from the server and talk to it through HTTPS and WebSocket clients. Cluster time is a
 * counter that tests move by hand, while the server's reactions come in real time, so the usual
 * order is to note a state, move the clock and then poll until the reaction shows. Churn and the
 * event storm are switched on by the tests that need them, which set the rate back to 0 before
 * they end. The fixture gives each of its tests a server and a clock of its own.
 */
#include "tests/support/tests/ServerFixture.h"
#include "tests/support/tests/WebSocketTestClient.h"
#include "tests/support/demo/DemoCrashLoop.h"
#include "tests/support/demo/DemoCronJobs.h"

#include <atomic>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace kubetest::testing {
namespace {

using boost::json::object;
using namespace std::chrono_literals;

// 2026-12-15T12:00:00Z, moved on by the test.
struct ManualClock {
    // The clock function captures this pointer by value, so it reads the same counter as the test
    // and keeps the counter alive for as long as the server holds the function. It is atomic
    // because tests, and in some cases a helper thread, write it while the server may be reading.
    // A value of 61 reads as 12:01:01Z.
    std::shared_ptr<std::atomic<long long>> seconds = std::make_shared<std::atomic<long long>>(0);
    std::function<std::chrono::system_clock::time_point()> function() const {
        return [seconds = seconds] {
            return std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 12h + std::chrono::seconds(seconds->load());
        };
    }
};

// Takes one key of the object itself, not a dotted path. A missing key or a value that is not a
// string throws, which fails the running test.
std::string text(const object& o, const char* path) {
    const boost::json::value* v = &o.at(path);
    return std::string(v->as_string());
}

std::string nameOf(const object& o) { return std::string(o.at("metadata").at("name").as_string()); }
std::string uidOf(const object& o) { return std::string(o.at("metadata").at("uid").as_string()); }

// Polls in real time and leaves the manual clock alone: 3000 pauses of 10 ms make a limit of about
// 30 seconds, plus the time spent in the condition. The condition runs many times, so it has to be
// repeatable.
bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last look after the final pause, so a condition that came true during that pause still
    // counts.
    return done();
}

// Every test of this fixture gets a newly seeded server, so deletions, churn and clock moves in
// one test cannot show in another.
class DemoClusterTest : public ::testing::Test {
protected:
    // Has to be declared before the server: members are built in order of declaration, and the
    // server's initializer takes its time function from this clock.
    ManualClock clock;
    // The 7 is the seed. With the clock starting at the same instant, it gives the tests the same
    // object names and uids on every run.
    TestApiServer server{ServerOptions{0, 2, "demo"}, DemoTime{clock.function(), 7}};

    // Returns copies of the namespace's pods whose app label equals the given text exactly, so
    // "ledger" does not pick up "ledger-migrate". The check for the label comes before its value
    // is read, because reading an absent key would throw.
    std::vector<object> pods(const std::string& ns, const std::string& app) {
        std::vector<object> out;
        for (auto& pod : server.objects({"", "pods"}, ns))
            if (pod.at("metadata").at("labels").as_object().if_contains("app") &&
                pod.at("metadata").at("labels").at("app") == app.c_str())
                out.push_back(pod);
        return out;
    }
    // Finds the first pod of an app in a given state. "Pending" here means not bound to a node,
    // not the phase; "Running" means that the first container's state has a running entry; other
    // text is compared with the first container's waiting reason, such as "CrashLoopBackOff".
    object podInState(const std::string& ns, const std::string& app, const std::string& state) {
        for (auto& pod : pods(ns, app)) {
            const auto& status = pod.at("status").as_object();
            if (state == "Pending" && !pod.at("spec").as_object().contains("nodeName")) return pod;
            // A pod may have no container statuses yet, so their absence means no match instead of
            // an exception.
            if (const auto* statuses = status.if_contains("containerStatuses")) {
                const auto& s = statuses->as_array().front().at("state").as_object();
                // The key is looked up first, so that the waiting reason is read only when the
                // container is in fact waiting.
                if (s.contains(state == "Running" ? "running" : "waiting") &&
                    (state == "Running" || s.at("waiting").at("reason") == state.c_str()))
                    return pod;
            }
        }
        // ADD_FAILURE marks the test failed but lets the function return, which the ASSERT macros
        // cannot do in a function with a return value. The caller gets an empty object, and
        // reading a name from it throws.
        ADD_FAILURE() << "no " << app << " pod in " << ns << " is " << state;
        return {};
    }
};

// Seeds three servers in turn from a clock that stands still, two with seed 7 and one with seed 8.
// The first two must agree in names, uids and creation times; the third must share no uid with the
// first.
TEST(DemoClusterSeed, AFixedClockAndSeedMakeTheSameClusterAndAnotherSeedOtherUids) {
    ManualClock clock;
    // Reduces a cluster to a map from "resource/name" to "uid creationTimestamp". The server is
    // local to the call, so it is gone before the next one is built. The namespace is not part of
    // the key, so namesakes of one resource in two namespaces share an entry that holds the last
    // one listed.
    auto snapshot = [&](std::uint64_t seed) {
        TestApiServer server(ServerOptions{0, 2, "demo"}, DemoTime{clock.function(), seed});
        std::map<std::string, std::string> out;
        for (const ResourceId& id : {ResourceId{"", "pods"}, ResourceId{"apps", "replicasets"}, ResourceId{"", "events"},
                                     ResourceId{"", "namespaces"}, ResourceId{"", "persistentvolumes"}})
            for (const auto& o : server.objects(id))
                out[id.resource + "/" + nameOf(o)] = uidOf(o) + " " + text(o.at("metadata").as_object(), "creationTimestamp");
        return out;
    };
    auto first = snapshot(7);
    auto again = snapshot(7);
    EXPECT_EQ(first, again);
    // The comparison above already decides the result. These two loops name the entries that
    // differ, as two maps of over a hundred entries are hard to compare by eye in a failure
    // message.
    for (const auto& [key, value] : first)
        if (!again.count(key) || again.at(key) != value)
            ADD_FAILURE() << key << ": " << value << " then " << (again.count(key) ? again.at(key) : "absent");
    for (const auto& [key, value] : again)
        if (!first.count(key))
            ADD_FAILURE() << key << " appears only the second time";
    EXPECT_GT(first.size(), 100u);
    auto other = snapshot(8);
    // std::set keeps the uids sorted, which std::set_intersection requires of both its inputs.
    std::set<std::string> uids, otherUids;
    // A uid is 36 characters long and a space follows it, so characters 0 to 35 are the uid and
    // the timestamp starts at 37.
    for (const auto& [key, value] : first) uids.insert(value.substr(0, 36));
    for (const auto& [key, value] : other) otherUids.insert(value.substr(0, 36));
    std::vector<std::string> common;
    std::set_intersection(uids.begin(), uids.end(), otherUids.begin(), otherUids.end(), std::back_inserter(common));
    EXPECT_TRUE(common.empty());
    // Ages come from the clock: the shop namespace was made nine days before it.
    EXPECT_EQ(first.at("namespaces/shop").substr(37), "2026-12-06T12:00:00Z");
}

// Follows each pod's first owner reference to its controller and compares the two, then checks how
// one Deployment's revisions map to ReplicaSets. The exact sets and counts at the end keep the
// loop from passing because it skipped too much.
TEST_F(DemoClusterTest, WorkloadsOwnTheirPodsWhichRunTheirTemplatesImage) {
    // Keyed by uid because names may repeat between namespaces and kinds, while an owner
    // reference's uid means one object.
    std::map<std::string, object> owners;
    for (const ResourceId& id : {ResourceId{"apps", "replicasets"}, ResourceId{"apps", "statefulsets"},
                                 ResourceId{"apps", "daemonsets"}, ResourceId{"batch", "jobs"}})
        for (auto& o : server.objects(id)) owners[uidOf(o)] = o;
    std::map<std::string, std::set<std::string>> nodesOfDaemonSet;
    std::set<std::string> namespaces;
    for (const auto& pod : server.objects({"", "pods"})) {
        // The certificate estate's consumers run on their own, and a pod stuck in deletion may have
        // outlived its owner.
        const auto& meta = pod.at("metadata").as_object();
        if (!meta.contains("ownerReferences") || meta.contains("deletionTimestamp"))
            continue;
        const auto& owner = pod.at("metadata").at("ownerReferences").at(0).as_object();
        // Stops the test with the pod's name if the owner is unknown; the lookup on the next line
        // would otherwise throw without saying which pod was at fault.
        ASSERT_TRUE(owners.count(std::string(owner.at("uid").as_string()))) << nameOf(pod);
        const auto& controller = owners.at(std::string(owner.at("uid").as_string()));
        EXPECT_EQ(owner.at("name"), controller.at("metadata").at("name"));
        EXPECT_EQ(pod.at("spec").at("containers").at(0).at("image"),
                  controller.at("spec").at("template").at("spec").at("containers").at(0).at("image"))
            << nameOf(pod);
        // Collects node names in a set per DaemonSet, so two pods of one DaemonSet on the same
        // node count once. The size of 4 demanded below therefore means four different nodes, not
        // merely four pods.
        if (owner.at("kind") == "DaemonSet")
            nodesOfDaemonSet[std::string(owner.at("name").as_string())].insert(std::string(pod.at("spec").at("nodeName").as_string()));
        namespaces.insert(std::string(pod.at("metadata").at("namespace").as_string()));
    }
    for (const auto& [name, nodes] : nodesOfDaemonSet) EXPECT_EQ(nodes.size(), 4u) << name;
    EXPECT_EQ(nodesOfDaemonSet.size(), 2u);
    // Holds just the namespaces with an owned pod that is not being deleted, since the loop skips
    // the others before it gets here.
    EXPECT_EQ(namespaces, (std::set<std::string>{"default", "kube-system", "monitoring", "payments", "shop"}));

    // Revisions: the Deployment's newest ReplicaSet is its revision, the older one scaled to nothing.
    auto web = server.object({{"apps", "deployments"}, "shop", "web"});
    ASSERT_TRUE(web);
    EXPECT_EQ(web->at("metadata").at("annotations").at("deployment.kubernetes.io/revision"), "2");
    std::map<std::string, long long> replicasByRevision;
    // Matches on the owner's uid, so ReplicaSets of other Deployments in shop are left out. The
    // result is keyed by the revision annotation, which is text: "1" and "2", not numbers.
    for (const auto& rs : server.objects({"apps", "replicasets"}, "shop"))
        if (rs.at("metadata").at("ownerReferences").at(0).at("uid") == web->at("metadata").at("uid"))
            replicasByRevision[std::string(rs.at("metadata").at("annotations").at("deployment.kubernetes.io/revision").as_string())] =
                rs.at("spec").at("replicas").as_int64();
    EXPECT_EQ(replicasByRevision, (std::map<std::string, long long>{{"1", 0}, {"2", 3}}));
}

// Checks references between objects from both ends: claim to volume and back, event to the object
// it is about, node to lease. It ends with two objects whose deletion has begun but which still
// exist.
TEST_F(DemoClusterTest, ClaimsAreBoundToVolumesAndEventsNameTheirObjectsByUid) {
    std::map<std::string, object> volumes;
    // PersistentVolumes belong to no namespace, so the name alone identifies one.
    for (auto& pv : server.objects({"", "persistentvolumes"})) volumes[nameOf(pv)] = pv;
    int bound = 0;
    for (const auto& claim : server.objects({"", "persistentvolumeclaims"}, "payments")) {
        // A claim that is not bound need not name a volume, so it is passed over. The count of 2
        // after the loop makes sure that the body did run.
        if (claim.at("status").at("phase") != "Bound") continue;
        ++bound;
        std::string volume(claim.at("spec").at("volumeName").as_string());
        ASSERT_TRUE(volumes.count(volume));
        // The volume must point back to this very claim. Comparing uids also catches a volume
        // whose reference was made for an earlier claim of the same name.
        EXPECT_EQ(volumes[volume].at("spec").at("claimRef").at("uid"), claim.at("metadata").at("uid"));
    }
    EXPECT_EQ(bound, 2);

    // The uids of the kinds that events may be about. An event about an object of a kind not
    // listed here would fail the check below, so a new kind of event subject needs its resource
    // added.
    std::set<std::string> uids;
    for (const auto& id : {ResourceId{"", "pods"}, ResourceId{"", "nodes"}, ResourceId{"apps", "deployments"},
                           ResourceId{"apps", "replicasets"}, ResourceId{"batch", "jobs"}, ResourceId{"batch", "cronjobs"}})
        for (const auto& o : server.objects(id)) uids.insert(uidOf(o));
    auto events = server.objects({"", "events"});
    EXPECT_GT(events.size(), 50u);
    for (const auto& e : events)
        EXPECT_TRUE(uids.count(std::string(e.at("involvedObject").at("uid").as_string()))) << nameOf(e);

    // Every namespace that is not going has its default ServiceAccount; every node its lease.
    for (const auto& ns : server.objects({"", "namespaces"}))
        if (!ns.at("metadata").as_object().contains("deletionTimestamp")) {
            EXPECT_TRUE(server.object({{"", "serviceaccounts"}, nameOf(ns), "default"})) << nameOf(ns);
        }
    EXPECT_EQ(server.objects({"coordination.k8s.io", "leases"}, "kube-node-lease").size(), 4u);
    EXPECT_EQ(server.objects({"", "resourcequotas"}, "shop").size(), 1u);
    EXPECT_EQ(server.objects({"", "limitranges"}, "shop").size(), 1u);
    EXPECT_EQ(server.objects({"networking.k8s.io", "ingresses"}, "shop").size(), 1u);

    // Stuck on finalizers: being deleted for a day, still there.
    for (const ObjectKey& key : {ObjectKey{{"", "persistentvolumeclaims"}, "payments", "old-exports"},
                                 ObjectKey{{"example.com", "widgets"}, "shop", "green"}}) {
        auto stuck = server.object(key);
        ASSERT_TRUE(stuck) << key.name;
        // Compared as text. The clock starts at noon on the 15th, so this instant lies 26 hours
        // back.
        EXPECT_EQ(stuck->at("metadata").at("deletionTimestamp"), "2026-12-14T10:00:00Z") << key.name;
    }
}

// Recomputes from the pods what the endpoint slices ought to say, then looks at a Job that used up
// its retries. Pods and slices are read at different moments, which works because nothing moves
// the clock or starts churn here.
TEST_F(DemoClusterTest, ServicesHaveSlicesOfTheirSelectorsPodsAndAJobHasFailed) {
    std::map<std::string, object> podsByUid;
    for (auto& pod : server.objects({"", "pods"})) podsByUid[uidOf(pod)] = pod;
    int services = 0;
    for (const auto& service : server.objects({"", "services"})) {
        // The API server's own Service has no selector: its endpoints are the server's to keep.
        if (!service.at("spec").as_object().contains("selector")) continue;
        ++services;
        const std::string ns(service.at("metadata").at("namespace").as_string());
        std::vector<object> slices;
        // A slice belongs to a Service through its service-name label, so the label makes the
        // match and the owner reference is checked separately afterwards.
        for (auto& slice : server.objects({"discovery.k8s.io", "endpointslices"}, ns))
            if (slice.at("metadata").at("labels").at("kubernetes.io/service-name") == nameOf(service).c_str())
                slices.push_back(slice);
        // Exactly one slice per Service is required, and the test must stop here otherwise, since
        // the next line takes the first element.
        ASSERT_EQ(slices.size(), 1u) << nameOf(service);
        const auto& slice = slices.front();
        EXPECT_EQ(slice.at("metadata").at("ownerReferences").at(0).at("uid"), service.at("metadata").at("uid"));
        // A slice carries the port on the pod, so it is compared with the Service's targetPort and
        // not with the port that clients of the Service use.
        EXPECT_EQ(slice.at("ports").at(0).at("port"), service.at("spec").at("ports").at(0).at("targetPort"));
        const auto& selector = service.at("spec").at("selector").as_object();
        for (const auto& endpoint : slice.at("endpoints").as_array()) {
            // Throws if an endpoint refers to a pod that was not listed, so a stale reference
            // fails the test as well.
            const auto& pod = podsByUid.at(std::string(endpoint.at("targetRef").at("uid").as_string()));
            for (const auto& [key, value] : selector) EXPECT_EQ(pod.at("metadata").at("labels").at(key), value) << nameOf(pod);
            EXPECT_EQ(endpoint.at("addresses").at(0), pod.at("status").at("podIP"));
            // The phase alone is not enough: a pod may be in phase Running while its container
            // waits out a back-off and is not ready. The phase is tested first, so a Pending pod's
            // container statuses, which may be absent, are not touched.
            EXPECT_EQ(endpoint.at("conditions").at("ready").as_bool(), text(pod.at("status").as_object(), "phase") == "Running" &&
                                                                        pod.at("status").at("containerStatuses").at(0).at("ready").as_bool())
                << nameOf(pod);
        }
    }
    EXPECT_GE(services, 6);
    // The web front has three ready endpoints; the ledger that cannot start has none ready.
    auto readyOf = [&](const std::string& ns, const std::string& name) {
        int ready = 0;
        for (auto& slice : server.objects({"discovery.k8s.io", "endpointslices"}, ns))
            if (slice.at("metadata").at("labels").at("kubernetes.io/service-name") == name.c_str())
                for (const auto& endpoint : slice.at("endpoints").as_array()) ready += endpoint.at("conditions").at("ready").as_bool();
        return ready;
    };
    EXPECT_EQ(readyOf("shop", "web"), 3);
    EXPECT_EQ(readyOf("payments", "ledger"), 0);

    auto job = server.object({{"batch", "jobs"}, "payments", "ledger-migrate"});
    ASSERT_TRUE(job);
    const auto& conditions = job->at("status").at("conditions").as_array();
    // Searches the conditions instead of taking a fixed place, so other conditions may stand
    // beside the failure in whatever order.
    EXPECT_TRUE(std::any_of(conditions.begin(), conditions.end(), [](const auto& c) {
        return c.at("type") == "Failed" && c.at("status") == "True" && c.at("reason") == "BackoffLimitExceeded";
    }));
    // Kubernetes sets completionTime for Jobs that succeeded, so a failed one has to be without
    // it.
    EXPECT_FALSE(job->at("status").as_object().contains("completionTime"));
    int failedPods = 0;
    for (const auto& pod : pods("payments", "ledger-migrate")) {
        EXPECT_EQ(pod.at("status").at("phase"), "Failed");
        EXPECT_EQ(pod.at("status").at("containerStatuses").at(0).at("state").at("terminated").at("exitCode"), 1);
        ++failedPods;
    }
    EXPECT_EQ(failedPods, 3);
    EXPECT_TRUE(pods("payments", "ledger").size() == 2u) << "the Deployment's selector does not reach the Job's pods";
}

// Picks pods in different container states and checks the log and exec replies for each, down to
// the wording of the error. The pods come from the seed; nothing here moves the clock.
TEST_F(DemoClusterTest, LogsFollowTheContainerStateAsTheKubeletAnswers) {
    HttpsClient client(server);
    auto path = [](const object& pod) {
        return "/api/v1/namespaces/" + std::string(pod.at("metadata").at("namespace").as_string()) + "/pods/" + nameOf(pod) + "/log";
    };
    auto running = podInState("default", "hello", "Running");
    auto log = client.get(path(running));
    ASSERT_EQ(log.status, 200) << log.body;
    // Counts newline characters, so the two bounds accept from 1001 to 2000 complete lines.
    auto lines = std::count(log.body.begin(), log.body.end(), '\n');
    EXPECT_GT(lines, 1000);
    EXPECT_LE(lines, 2000);
    for (const char* level : {" INFO ", " DEBUG ", " WARN ", " ERROR "})
        EXPECT_NE(log.body.find(level), std::string::npos) << level;
    // The clock has not moved between the two requests, so the log has to come out the same to the
    // byte.
    EXPECT_EQ(client.get(path(running)).body, log.body);

    auto crashing = podInState("shop", "api", "CrashLoopBackOff");
    // With tailLines=1 the reply is the final line of the previous run, so the check below shows
    // that the run ended with the fatal message and did not merely contain it.
    auto previous = client.get(path(crashing) + "?previous=true&tailLines=1");
    EXPECT_EQ(previous.status, 200);
    EXPECT_NE(previous.body.find(" FATAL cannot start without the database"), std::string::npos) << previous.body;

    // The two ledger pods are told apart by state: one has a node and cannot pull its image, the
    // other has no node. The same log request is answered with 400 for the first and with 200 and
    // an empty body for the second.
    auto pulling = podInState("payments", "ledger", "ImagePullBackOff");
    auto pending = podInState("payments", "ledger", "Pending");
    // One request and its expected answer. For a 200 the body must be empty and the message is not
    // looked at; for other codes the message must equal the one in the returned JSON in full.
    struct Case {
        std::string target;
        int status;
        std::string message;
    } cases[] = {
        {path(pulling), 400, "container \"ledger\" in pod \"" + nameOf(pulling) + "\" is waiting to start: trying and failing to pull image"},
        {path(running) + "?previous=true", 400, "previous terminated container \"hello\" in pod \"" + nameOf(running) + "\" not found"},
        {path(pending), 200, ""},
        {"/api/v1/namespaces/payments/pods/" + nameOf(pending) + "/exec?command=ls&stdout=true", 400,
         "pod " + nameOf(pending) + " does not have a host assigned"},
        {"/api/v1/namespaces/shop/pods/" + nameOf(crashing) + "/exec?command=ls&stdout=true", 400,
         "unable to upgrade connection: container not found (\"api\")"},
    };
    for (const auto& c : cases) {
        auto reply = client.get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        // An empty log is not JSON and would make the parser throw, so the two kinds of reply are
        // checked in separate ways.
        if (c.status == 200) EXPECT_EQ(reply.body, "") << c.target;
        else EXPECT_EQ(boost::json::parse(reply.body).at("message"), c.message.c_str()) << c.target;
    }
}

TEST_F(DemoClusterTest, EveryRunningPodAndReadyNodeHasUsageThatMovesWithTime) {
    HttpsClient client(server);
    // Maps pod name to the CPU figure of the pod's first container, kept as text. The tests below
    // ask whether a figure changed, not how large it is, so the quantity needs no parsing.
    auto usage = [&] {
        std::map<std::string, std::string> out;
        auto list = boost::json::parse(client.get("/apis/metrics.k8s.io/v1beta1/pods").body).as_object();
        for (const auto& item : list.at("items").as_array())
            out[nameOf(item.as_object())] = std::string(item.at("containers").at(0).at("usage").at("cpu").as_string());
        return out;
    };
    auto before = usage();
    std::size_t runningPods = 0;
    for (const auto& pod : server.objects({"", "pods"})) {
        // Nothing comes from the unreachable node.
        bool running = pod.at("status").at("phase") == "Running" && pod.at("spec").at("nodeName") != "worker-2" &&
                       pod.at("status").at("containerStatuses").at(0).at("state").as_object().contains("running");
        if (!running) continue;
        ++runningPods;
        EXPECT_TRUE(before.count(nameOf(pod))) << nameOf(pod);
    }
    // Each running pod was found in the metrics above; equal counts add that the metrics list
    // nobody else.
    EXPECT_EQ(before.size(), runningPods);
    auto nodes = boost::json::parse(client.get("/apis/metrics.k8s.io/v1beta1/nodes").body).at("items").as_array();
    std::set<std::string> nodeNames;
    for (const auto& n : nodes) nodeNames.insert(nameOf(n.as_object()));
    // Three of the four nodes: worker-2 is the unreachable one, so it has no usage to report.
    EXPECT_EQ(nodeNames, (std::set<std::string>{"control-plane", "worker-1", "worker-3"}));

    *clock.seconds += 120;
    // Satisfied as soon as a single pod's figure differs, which is why the count below goes on to
    // ask for more than half.
    ASSERT_TRUE(waitUntil([&] { return usage() != before; }));
    std::size_t moved = 0;
    auto after = usage();
    // Each comparison adds 0 or 1. A pod missing from the earlier map reads as an empty string and
    // so counts as moved. The limit is rounded down: of 21 pods, more than 10 must have moved, so
    // at least 11.
    for (const auto& [pod, cpu] : after) moved += before[pod] != cpu;
    EXPECT_GT(moved, after.size() / 2);
}

// Disabled: the demo kubelet does not yet follow the injected clock, so the terminating pod is never removed here.
TEST_F(DemoClusterTest, ADeletedPodTerminatesThenGoesAndItsControllerReplacesIt) {
    auto pod = podInState("shop", "web", "Running");
    HttpsClient watch(server);
    // The watch starts at the server's current resourceVersion, so it carries changes made from
    // now on and does not replay the seeded pods as ADDED.
    watch.send("GET", "/api/v1/namespaces/shop/pods?watch=1&resourceVersion=" + std::to_string(server.resourceVersion()),
               {{"Accept", "application/json"}});
    ASSERT_TRUE(waitUntil([&] { return server.openWatches() == 1; }));
    HttpsClient client(server);
    auto reply = client.request("DELETE", "/api/v1/namespaces/shop/pods/" + nameOf(pod), {}, {{"Accept", "application/json"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto answered = boost::json::parse(reply.body).as_object();
    // The request named no grace period, so this is the 30 second default of a pod.
    EXPECT_EQ(answered.at("metadata").at("deletionGracePeriodSeconds"), 30);
    // The kubelet stops it after a while by the clock.
    *clock.seconds += 5;
    std::vector<std::string> seen;
    // The callback gets the whole text received so far on each call, so the list is cleared and
    // built anew; appending would record earlier events again.
    watch.readUntil([&](const std::string& raw) {
        seen.clear();
        for (const auto& chunk : HttpsClient::chunks(raw)) {
            auto event = boost::json::parse(chunk).as_object();
            const auto& o = event.at("object").as_object();
            std::string type(event.at("type").as_string());
            // For the deleted pod the event type is kept, with a note when a deletionTimestamp is
            // set. Of the other pods just the ADDED events are kept, as the successor's later
            // status changes would make the sequence unpredictable.
            if (nameOf(o) == nameOf(pod))
                seen.push_back(type + (o.at("metadata").as_object().contains("deletionTimestamp") ? " terminating" : ""));
            else if (type == "ADDED")
                seen.push_back("ADDED successor");
        }
        return std::find(seen.begin(), seen.end(), "DELETED terminating") != seen.end();
    }, 60s);
    // The order is part of the check: the successor is created while the old pod is still
    // terminating, not after it has gone.
    EXPECT_EQ(seen, (std::vector<std::string>{"MODIFIED terminating", "ADDED successor", "DELETED terminating"}));
    EXPECT_EQ(pods("shop", "web").size(), 3u);
    EXPECT_FALSE(server.object({{"", "pods"}, "shop", nameOf(pod)}));
}

TEST_F(DemoClusterTest, ServiceSlicesFollowTheirPodsAsTheyAreReplaced) {
    // Looks the slice up anew on each call and returns a copy, so the callers that poll see the
    // current state. A missing slice is reported and gives an empty object, on which the callers'
    // next lookup throws.
    const auto webSlice = [&] {
        for (auto& slice : server.objects({"discovery.k8s.io", "endpointslices"}, "shop"))
            if (slice.at("metadata").at("labels").at("kubernetes.io/service-name") == "web") return slice;
        ADD_FAILURE() << "no slice for shop/web";
        return object();
    };
    // endpoint name -> "ready" / "terminating" / "not ready"
    const auto endpoints = [&] {
        std::map<std::string, std::string> out;
        const auto slice = webSlice();
        for (const auto& endpoint : slice.at("endpoints").as_array()) {
            const auto& conditions = endpoint.at("conditions");
            // Terminating is asked first, so an endpoint on its way out is reported as that,
            // whatever its ready flag says.
            out[std::string(endpoint.at("targetRef").at("name").as_string())] =
                conditions.at("terminating").as_bool() ? "terminating" : conditions.at("ready").as_bool() ? "ready" : "not ready";
        }
        return out;
    };
    // Gives every web pod the value "ready" without looking at its state. Comparing this map with
    // the endpoints therefore demands two things at once: the same names, and each of them ready.
    const auto podNames = [&] {
        std::map<std::string, std::string> out;
        for (const auto& pod : pods("shop", "web")) out[nameOf(pod)] = "ready";
        return out;
    };
    // A quiet cluster leaves its slices alone: no write, no new resourceVersion.
    const auto before = webSlice().at("metadata").at("resourceVersion");
    // Real time, not cluster time: the clock stands still while background work gets 400 ms in
    // which a needless write would show as a new resourceVersion.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(webSlice().at("metadata").at("resourceVersion"), before);
    EXPECT_EQ(endpoints(), podNames());

    const auto victim = podInState("shop", "web", "Running");
    HttpsClient client(server);
    auto reply = client.request("DELETE", "/api/v1/namespaces/shop/pods/" + nameOf(victim), {}, {{"Accept", "application/json"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    // While it stops, the old pod is terminating and its successor already serves.
    ASSERT_TRUE(waitUntil([&] { return endpoints().size() == 4u; })) << endpoints().size();
    // Four endpoints means the three seeded pods, the deleted one among them, plus the successor.
    // The copy lets the deleted pod be checked and then taken out before the rest is compared.
    auto during = endpoints();
    EXPECT_EQ(during.at(nameOf(victim)), "terminating");
    during.erase(nameOf(victim));
    auto serving = podNames();
    // The deleted pod still exists while it terminates, and podNames lists it as "ready", so it
    // has to be removed from this side too.
    serving.erase(nameOf(victim));
    EXPECT_EQ(during, serving) << "the successor is in the slice, ready";
    // Once the kubelet has stopped it, it leaves the slice too.
    *clock.seconds += 5;
    // The deleted pod leaves both the pod list and the slice, so the two maps can be compared
    // whole again.
    ASSERT_TRUE(waitUntil([&] { return endpoints().size() == 3u; }));
    EXPECT_FALSE(endpoints().count(nameOf(victim)));
    EXPECT_EQ(endpoints(), podNames());
}

// Turns churn on and waits until the pod watch has shown both a new pod and a container restart,
// in whatever order they come.
TEST_F(DemoClusterTest, ChurnReplacesPodsRestartsContainersAndRaisesEvents) {
    HttpsClient watch(server);
    auto events = server.objects({"", "events"}).size();
    watch.send("GET", "/api/v1/pods?watch=1&resourceVersion=" + std::to_string(server.resourceVersion()),
               {{"Accept", "application/json"}});
    ASSERT_TRUE(waitUntil([&] { return server.openWatches() == 1; }));
    server.setChurn(5);
    std::atomic<bool> done{false};
    // Runs cluster time at about twenty times real time: one second per 50 ms. The limit of 1200
    // steps ends the thread after about a minute even if the flag is not set.
    std::thread ticking([&] {
        // Time moves on, so that kubelets finish the deletions churn starts.
        for (int i = 0; i < 1200 && !done; ++i) {
            *clock.seconds += 1;
            std::this_thread::sleep_for(50ms);
        }
    });
    bool restarted = false, replaced = false;
    // Goes through all chunks received so far on each call. That is harmless here, as the two
    // flags are only ever set to true.
    watch.readUntil([&](const std::string& raw) {
        for (const auto& chunk : HttpsClient::chunks(raw)) {
            auto event = boost::json::parse(chunk).as_object();
            const auto& status = event.at("object").at("status").at("containerStatuses").at(0).as_object();
            if (event.at("type") == "ADDED") replaced = true;
            // A restart does not create a pod. It shows as a MODIFIED event whose container status
            // keeps the run that ended, with exit code 1, as its last state.
            const auto* last = status.at("lastState").as_object().if_contains("terminated");
            if (event.at("type") == "MODIFIED" && last && last->at("exitCode") == 1) restarted = true;
        }
        return restarted && replaced;
    }, 90s);
    // The flag is set before the join so that the thread leaves its loop soon. The join cannot be
    // left out: destroying a std::thread that is still joinable ends the program.
    done = true;
    server.setChurn(0);
    ticking.join();
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(restarted);
    EXPECT_GT(server.objects({"", "events"}).size(), events);
}

// Compares resourceVersions before and after four minutes of churn to see which objects were
// written at all, a stricter test than comparing their contents.
TEST_F(DemoClusterTest, ChurnMovesOnlyItsThreeWorkloadsAndNodesHoldStillBetweenStatusReports) {
    // Maps "namespace/app/name" to resourceVersion, with "-" where there is no app label; objects
    // without a namespace, such as nodes, are keyed by name alone. Cutting a pod's key at its last
    // slash gives the workload: "shop/web/some-pod" becomes "shop/web".
    auto versions = [&](const ResourceId& id) {
        std::map<std::string, std::string> out;
        for (const auto& o : server.objects(id)) {
            const auto& meta = o.at("metadata").as_object();
            const auto* ns = meta.if_contains("namespace");
            std::string app = "-";
            if (const auto* labels = meta.if_contains("labels"); labels && labels->as_object().contains("app"))
                app = std::string(labels->at("app").as_string());
            out[(ns ? std::string(ns->as_string()) + "/" + app + "/" : "") + nameOf(o)] =
                std::string(meta.at("resourceVersion").as_string());
        }
        return out;
    };
    // Looks at the first lease in the list, which stands for the rest as a sign that a heartbeat
    // has passed.
    auto leaseRenewal = [&] {
        return std::string(server.objects({"coordination.k8s.io", "leases"}, "kube-node-lease").front().at("spec").at("renewTime").as_string());
    };
    // Waits for the first renewal at the starting time, so that the versions taken next do not
    // date from before the heartbeats began. Only the start of the text is compared, because
    // renewTime goes on with fractions of a second.
    ASSERT_TRUE(waitUntil([&] { return leaseRenewal().starts_with("2026-12-15T12:00:00"); }));
    const auto pods = versions({"", "pods"});
    const auto nodes = versions({"", "nodes"});
    server.setChurn(50);
    // Four minutes in steps of ten seconds, each one lease renewal: no node status report yet.
    for (int step = 0; step < 24; ++step) {
        // Read before the clock moves. Read afterwards, it might already be the new renewal, and
        // the wait below would look for one that does not come.
        const auto renewed = leaseRenewal();
        *clock.seconds += 10;
        // Waiting at every step keeps the clock from running ahead of the server: a jump of 240
        // seconds at once would not show what happens at the steps between.
        ASSERT_TRUE(waitUntil([&] { return leaseRenewal() != renewed; })) << "leases renew, step " << step;
    }
    server.setChurn(0);
    // 24 steps of 10 seconds make 240 seconds, which is below the five minutes between status
    // reports.
    EXPECT_EQ(versions({"", "nodes"}), nodes) << "nodes are not rewritten between status reports";
    std::set<std::string> moved;
    // Two passes are needed: this one finds pods that are new or rewritten, and the next finds
    // pods that existed before and are gone.
    for (const auto& [key, version] : versions({"", "pods"})) {
        auto before = pods.find(key);
        if (before == pods.end() || before->second != version) moved.insert(key.substr(0, key.rfind('/')));
    }
    for (const auto& [key, version] : pods)
        if (!versions({"", "pods"}).count(key)) moved.insert(key.substr(0, key.rfind('/')));
    // An exact set, so it fails both when churn touches another workload and when one of these
    // three was left alone.
    EXPECT_EQ(moved, (std::set<std::string>{"shop/api", "shop/cache-warmer", "shop/web"}));
    // Past five minutes the kubelets report their nodes' status again.
    *clock.seconds += 61;
    // 240 seconds plus 61 make 301, one second past the five minutes.
    EXPECT_TRUE(waitUntil([&] { return versions({"", "nodes"}) != nodes; }));
}

// Runs churn and an event storm while six watches are open and lists are being requested. The main
// thread reads the pod watch and the stepping thread moves the clock; a marker pod, created last,
// tells the reader where to stop.
TEST_F(DemoClusterTest, ChurnUnderTheWatchesAndListsOfClientsMovesOnlyItsThreeWorkloads) {
    // What kubectl -w and Dorvane keep open: pods in every namespace, events, nodes, workloads.
    const std::string from = std::to_string(server.resourceVersion());
    HttpsClient podWatch(server);
    podWatch.send("GET", "/api/v1/pods?watch=true&allowWatchBookmarks=true&resourceVersion=" + from, {{"Accept", "application/json"}});
    // These five watches are kept open for the length of the test but their streams are not read.
    // They are there so that the server has several kinds of watcher to serve at once.
    std::vector<std::unique_ptr<HttpsClient>> others;
    for (const char* path : {"/api/v1/events?watch=1&resourceVersion=", "/apis/events.k8s.io/v1/events?watch=1&resourceVersion=",
                             "/api/v1/nodes?watch=1&resourceVersion=", "/apis/apps/v1/deployments?watch=1&resourceVersion=",
                             "/api/v1/namespaces/default/pods?watch=1&resourceVersion="}) {
        others.push_back(std::make_unique<HttpsClient>(server));
        others.back()->send("GET", path + from,
                            {{"Accept", "application/json;as=Table;v=v1;g=meta.k8s.io,application/json;as=Table;v=v1beta1;g=meta.k8s.io,application/json"}});
    }
    // One pod watch and five others. Churn waits until the server has counted them all.
    ASSERT_TRUE(waitUntil([&] { return server.openWatches() == 6; }));
    server.setChurn(10);
    server.setEventRate(20);
    std::atomic<bool> done{false};
    // Written by the stepping thread alone and read after the join, so it needs no lock. A later
    // failure replaces an earlier one, so the message shown is the last.
    std::string failure;
    std::thread stepping([&] {
        HttpsClient client(server);
        // Six minutes in steps of ten seconds: three rollouts or scalings, six Jobs, the crash loop; at each
        // step the lists a client sends, from the cache and paged, as kubectl and Dorvane do.
        for (int step = 0; step < 36 && !done; ++step) {
            for (const char* list : {"/api/v1/pods?resourceVersion=0", "/api/v1/pods?limit=500", "/api/v1/namespaces/default/pods"})
                if (int status = client.get(list).status; status != 200) failure = std::string(list) + " answered " + std::to_string(status);
            // Taken before the clock moves, so a write made at once is not missed. The steps cover
            // 36 times 10, or 360, seconds.
            const auto before = server.resourceVersion();
            *clock.seconds += 10;
            if (!waitUntil([&] { return server.resourceVersion() != before; })) failure = "the cluster stopped at step " + std::to_string(step);
        }
        server.setChurn(0);
        server.setEventRate(0);
        // A pod of the test's own marks the end of what the watch has to carry.
        auto made = client.request("POST", "/api/v1/namespaces/default/pods",
                                   R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"end-of-steps"},"spec":{"containers":[{"name":"c","image":"busybox"}]}})",
                                   {{"Content-Type", "application/json"}});
        if (made.status != 201) failure = "the marker pod was refused: " + made.body;
    });
    std::map<std::string, std::set<std::string>> seen;   // namespace/app -> the kinds of watch event about its pods
    // Lives outside the callback and counts the chunks already handled. Each call gets the whole
    // stream again, and parsing it from the start every time would grow slower with its length.
    std::size_t read = 0;
    bool ended = false;
    podWatch.readUntil([&](const std::string& raw) {
        const auto chunks = HttpsClient::chunks(raw);
        for (; read < chunks.size(); ++read) {
            auto line = boost::json::parse(chunks[read]).as_object();
            std::string type(line.at("type").as_string());
            // A bookmark carries a resourceVersion and not a full pod, so reading a name from it
            // would fail.
            if (type == "BOOKMARK") continue;
            const auto& pod = line.at("object").as_object();
            // From the marker on, nothing more is recorded, so the marker and its own later
            // changes do not appear among the workloads.
            if (nameOf(pod) == "end-of-steps") ended = true;
            if (ended) continue;
            const auto& meta = pod.at("metadata").as_object();
            const auto* labels = meta.if_contains("labels");
            const auto* app = labels ? labels->as_object().if_contains("app") : nullptr;
            // A pod without an app label is entered under its own name, so a change to it shows up
            // as an unexpected entry instead of being lost.
            seen[std::string(meta.at("namespace").as_string()) + "/" + (app ? std::string(app->as_string()) : nameOf(pod))].insert(type);
        }
        return ended;
    }, 120s);
    // If the read ran into its time limit, this ends the stepping loop early; otherwise the loop
    // is over already.
    done = true;
    stepping.join();
    EXPECT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(ended) << "the watch carried every change up to the marker";
    std::set<std::string> touched, replaced;
    for (const auto& [workload, types] : seen) {
        touched.insert(workload);
        if (types.contains("ADDED") || types.contains("DELETED")) replaced.insert(workload);
    }
    EXPECT_EQ(touched, (std::set<std::string>{"shop/api", "shop/cache-warmer", "shop/web"}));
    // The difference from the set above is shop/api: its pod is restarted in place, so the watch
    // shows MODIFIED events for it but neither ADDED nor DELETED.
    EXPECT_EQ(replaced, (std::set<std::string>{"shop/cache-warmer", "shop/web"}));
}

// Follows one Deployment through a rollout, a scaling and a user's deletion. The cluster's clock
// goes to 121, 241 and then 246 seconds, and after each move the test polls for the outcome.
TEST_F(DemoClusterTest, ChurnRollsOutAndScalesTheRollingDeploymentThroughItsReplicaSets) {
    auto webSets = [&] {
        std::map<std::string, long long> out;   // name -> replicas
        for (const auto& set : server.objects({"apps", "replicasets"}, "shop"))
            if (set.at("metadata").at("labels").at("app") == "web") out[nameOf(set)] = set.at("spec").at("replicas").as_int64();
        return out;
    };
    // Takes the second Deployment in shop by its place in the list; the assertion that follows
    // guards this. A Deployment added to the seed before it would shift the place.
    auto deployment = [&] { return server.objects({"apps", "deployments"}, "shop").at(1); };
    ASSERT_EQ(nameOf(deployment()), "web");
    const auto before = webSets();
    const auto seededPods = pods("shop", "web");
    server.setChurn(1);
    // Two minutes on: a rollout, a ReplicaSet of the next revision with every replica, the old ones none.
    *clock.seconds += 121;
    // The older ReplicaSets stay behind at zero replicas, so a rollout makes the count go up by
    // one and not stay the same.
    ASSERT_TRUE(waitUntil([&] { return webSets().size() == before.size() + 1; }));
    std::string fresh;
    for (const auto& [name, replicas] : webSets())
        if (!before.count(name)) fresh = name;
    // A new ReplicaSet appears before the Deployment's status has caught up. The test waits until
    // observedGeneration equals generation, which means that the status describes the current
    // spec, and until three replicas are updated. The contains check covers a status that has no
    // such field yet.
    ASSERT_TRUE(waitUntil([&] {
        auto d = deployment();
        const auto& status = d.at("status").as_object();
        return status.contains("updatedReplicas") && status.at("updatedReplicas") == 3 && status.at("observedGeneration") == d.at("metadata").at("generation");
    }));
    for (const auto& [name, replicas] : webSets()) EXPECT_EQ(replicas, name == fresh ? 3 : 0) << name;
    EXPECT_EQ(deployment().at("metadata").at("annotations").at("deployment.kubernetes.io/revision"), "3");
    for (const auto& pod : pods("shop", "web")) {
        EXPECT_EQ(pod.at("metadata").at("ownerReferences").at(0).at("name"), fresh.c_str());
        for (const auto& old : seededPods) EXPECT_NE(nameOf(pod), nameOf(old));
    }
    // Two minutes more: scaled to four, in the same ReplicaSet.
    *clock.seconds += 120;
    ASSERT_TRUE(waitUntil([&] { return pods("shop", "web").size() == 4; }));
    EXPECT_EQ(webSets().at(fresh), 4);
    // Scaling does not change the pod template, so it must not add a ReplicaSet.
    EXPECT_EQ(webSets().size(), before.size() + 1);
    // A pod a user deletes is replaced by the ReplicaSet.
    HttpsClient client(server);
    auto gone = nameOf(pods("shop", "web").front());
    EXPECT_EQ(client.request("DELETE", "/api/v1/namespaces/shop/pods/" + gone).status, 200);
    *clock.seconds += 5;
    // The count alone would prove nothing, as it was 4 before the deletion too, so the deleted
    // name must also be absent.
    EXPECT_TRUE(waitUntil([&] {
        auto now = pods("shop", "web");
        return now.size() == 4 && std::none_of(now.begin(), now.end(), [&](const object& p) { return nameOf(p) == gone; });
    }));
    server.setChurn(0);
}

// Takes a CronJob through five scheduled minutes. In each, its Job has to appear, run, finish and
// leave the CronJob's active list; at the end the cleanup of old Jobs is checked.
TEST_F(DemoClusterTest, ChurnRunsTheMinutelyCronJobsJobsToCompletionAndKeepsTheLastThree) {
    const auto noon = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 12h;
    // The suffix is the scheduled time in whole minutes since the Unix epoch. Noon on that day is
    // minute 29955600, so minute 1 gives "cache-warmer-29955601".
    auto jobName = [&](int minute) {
        return "cache-warmer-" + std::to_string(std::chrono::duration_cast<std::chrono::minutes>((noon + std::chrono::minutes(minute)).time_since_epoch()).count());
    };
    auto job = [&](const std::string& name) -> std::optional<object> {
        for (auto& j : server.objects({"batch", "jobs"}, "shop"))
            if (nameOf(j) == name) return j;
        return std::nullopt;
    };
    // Takes the first CronJob in shop by position; the name is asserted before the test relies on
    // it.
    auto cronJob = [&] { return server.objects({"batch", "cronjobs"}, "shop").at(0); };
    // The app label covers pods of every cache-warmer Job, so the job-name label is needed to pick
    // out those of one run.
    auto jobPods = [&](const std::string& name) {
        std::vector<object> out;
        for (auto& pod : pods("shop", "cache-warmer"))
            if (pod.at("metadata").at("labels").at("batch.kubernetes.io/job-name") == name.c_str()) out.push_back(pod);
        return out;
    };
    ASSERT_EQ(nameOf(cronJob()), "cache-warmer");
    EXPECT_EQ(cronJob().at("spec").at("schedule"), "*/1 * * * *");
    server.setChurn(1);
    EXPECT_TRUE(server.objects({"batch", "jobs"}, "shop").empty());
    // Each round sets the clock to one second past its minute instead of adding to it, so what the
    // round before added does not build up: 61 seconds in the first round, 121 in the second.
    for (int minute = 1; minute <= 5; ++minute) {
        const std::string name = jobName(minute);
        *clock.seconds = minute * 60 + 1;
        auto scheduled = boost::json::value(std::string("2026-12-15T12:0") + std::to_string(minute) + ":00Z");
        // The Job and its pod come first, then the CronJob's status names it.
        ASSERT_TRUE(waitUntil([&] {
            // One copy is used for both looks at lastScheduleTime, so they speak of the same
            // state. The field is looked up with if_contains because it may be missing before the
            // first run.
            const auto current = cronJob();
            const auto* last = current.at("status").as_object().if_contains("lastScheduleTime");
            return job(name) && jobPods(name).size() == 1 && last && *last == scheduled;
        })) << name;
        auto made = *job(name);
        const auto& meta = made.at("metadata").as_object();
        const auto& owner = meta.at("ownerReferences").at(0).as_object();
        EXPECT_EQ(owner.at("kind"), "CronJob");
        EXPECT_EQ(owner.at("uid"), cronJob().at("metadata").at("uid"));
        EXPECT_EQ(owner.at("controller"), true);
        // The Job's own uid is in its label and in its selector. That is what keeps the selector
        // from matching the pods of another Job of the same CronJob.
        EXPECT_EQ(meta.at("labels").at("batch.kubernetes.io/controller-uid"), meta.at("uid"));
        EXPECT_EQ(made.at("spec").at("selector").at("matchLabels").at("batch.kubernetes.io/controller-uid"), meta.at("uid"));
        EXPECT_EQ(meta.at("annotations").at("batch.kubernetes.io/cronjob-scheduled-timestamp"), scheduled);
        EXPECT_EQ(cronJob().at("status").at("lastScheduleTime"), scheduled);
        EXPECT_EQ(cronJob().at("status").at("active").at(0).at("name"), name.c_str());
        EXPECT_EQ(jobPods(name).front().at("status").at("phase"), "Running");
        // Its container exits 0 a while later: the pod has Succeeded and the Job is Complete.
        *clock.seconds += 16;
        // Sixteen seconds after 12:01:01 it is 12:01:17, still short of the next minute, so no
        // second Job can start while this one finishes.
        ASSERT_TRUE(waitUntil([&] { return job(name) && job(name)->at("status").as_object().contains("completionTime"); })) << name;
        const auto finished = *job(name);
        const auto& status = finished.at("status").as_object();
        EXPECT_EQ(status.at("succeeded"), 1);
        // Complete is the second condition in the list; another one stands before it, so the index
        // is 1 and not 0.
        EXPECT_EQ(status.at("conditions").at(1).at("type"), "Complete");
        EXPECT_EQ(status.at("conditions").at(1).at("status"), "True");
        EXPECT_EQ(jobPods(name).front().at("status").at("phase"), "Succeeded");
        EXPECT_EQ(jobPods(name).front().at("status").at("containerStatuses").at(0).at("state").at("terminated").at("reason"), "Completed");
        // The CronJob's status is polled for separately, because it may be updated a moment after
        // the Job's own.
        EXPECT_TRUE(waitUntil([&] { return !cronJob().at("status").as_object().contains("active"); }));
    }
    // The history keeps the last three successful Jobs; the older ones go with their pods.
    ASSERT_TRUE(waitUntil([&] { return !job(jobName(2)); }));
    // Of the five Jobs made, those of minutes 1 and 2 must be gone. An exact set also fails if too
    // many were removed.
    std::set<std::string> kept;
    for (auto& j : server.objects({"batch", "jobs"}, "shop")) kept.insert(nameOf(j));
    EXPECT_EQ(kept, (std::set<std::string>{jobName(3), jobName(4), jobName(5)}));
    EXPECT_EQ(pods("shop", "cache-warmer").size(), 3u);
    // The nightly CronJob made nothing at noon.
    EXPECT_EQ(server.objects({"batch", "jobs"}, "payments").size(), 3u);
    server.setChurn(0);
}

// Checks a cron matcher with no server involved: a schedule and an instant go in, and the answer
// is whether the instant falls on the schedule.
TEST(DemoCronSchedule, NamesTheMinutesItsFieldsHold) {
    using Clock = std::chrono::system_clock;
    const Clock::time_point monday2am = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + 2h;   // a Monday
    // A schedule, an instant and whether they match. "0-30/10" stands for minutes 0, 10, 20 and
    // 30, so 20 matches and 40 does not. Sunday may be written 0 or 7. With both a day of the
    // month and a weekday given, one of the two is enough: "0 2 15 * 1" matches Monday the 14th.
    struct Case {
        const char* schedule;
        Clock::time_point at;
        bool holds;
    } cases[] = {
        {"*/1 * * * *", monday2am + 7min, true},   {"0 2 * * *", monday2am, true},       {"0 2 * * *", monday2am + 1min, false},
        {"*/15 * * * *", monday2am + 45min, true}, {"*/15 * * * *", monday2am + 44min, false},
        {"0-30/10 2 * * *", monday2am + 20min, true}, {"0-30/10 2 * * *", monday2am + 40min, false},
        {"5,10 * * * *", monday2am + 10min, true}, {"0 2 * * 1", monday2am, true},        {"0 2 * * 0", monday2am, false},
        {"0 2 * * 7", monday2am - 24h, true},      {"0 2 15 * 1", monday2am, true},       {"0 2 1 * *", monday2am, false},
        {"0 2 * 12 *", monday2am, true},           {"0 2 * 11 *", monday2am, false},      {"* * *", monday2am, false},
        {"x * * * *", monday2am, false},           {"*/0 * * * *", monday2am, false},
    };
    // The last rows hold schedules that cannot be read: too few fields, a letter, a step of zero.
    // They have to give false, without an exception or a division by zero.
    for (const auto& c : cases) EXPECT_EQ(DemoCronJobs::scheduled(c.schedule, c.at), c.holds) << c.schedule;
}

// Forwards to four ports of one pod and checks that a declared port answers according to its name,
// while an undeclared one is refused.
TEST_F(DemoClusterTest, EveryDeclaredPortOfAPodHasTheListenerItsNameCallsFor) {
    // Puts the pod into the server in its finished state, already Running on a node and with an
    // IP, so the test need not wait for scheduling or startup.
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"site-0","namespace":"default"},
        "spec":{"nodeName":"worker-1","containers":[{"name":"site","image":"site:2","ports":[
          {"name":"http","containerPort":8080},{"name":"https","containerPort":8443},{"name":"redis","containerPort":6379}]}]},
        "status":{"phase":"Running","podIP":"10.244.1.77"}})").as_object());
    auto forward = [&](const std::string& port) {
        auto client = std::make_unique<WebSocketTestClient>(server);
        EXPECT_TRUE(client->connect("/api/v1/namespaces/default/pods/site-0/portforward?ports=" + port, {v4}).upgraded);
        // The port-forward protocol opens with one frame on the data channel and one on the error
        // channel, each naming the port. These two reads take them away, so that the next read is
        // the pod's answer.
        client->read();
        client->read();
        return client;
    };
    auto page = forward("8080");
    page->send(0, "GET / HTTP/1.1\r\nHost: site\r\n\r\n");
    // Frames are collected by channel: 0 carries data and 1 carries errors.
    auto channels = page->readAll();
    EXPECT_NE(channels[0].find("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos) << channels[0];
    EXPECT_NE(channels[0].find("<h1>site-0</h1>"), std::string::npos) << channels[0];
    // A ClientHello-looking record is enough for a TLS server to answer with its handshake.
    auto secure = forward("8443");
    const unsigned char hello[] = {0x16, 0x03, 0x01, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00};
    // The length is passed explicitly because the record contains zero bytes, at which a plain C
    // string would end.
    secure->send(0, std::string(reinterpret_cast<const char*>(hello), sizeof hello));
    auto answer = secure->read();
    ASSERT_TRUE(answer && answer->size() >= 2u);
    // Byte 0 of a frame is the channel number, so the listener's first byte is at index 1. That is
    // why the assertion above asks for two bytes at least.
    EXPECT_EQ(static_cast<unsigned char>((*answer)[1]), 0x15) << "a TLS alert record";
    auto other = forward("6379");
    other->send(0, "PING\r\n");
    // The expected frame is the channel byte 0 followed by the echo. The zero byte is built
    // separately because a literal that began with it would be taken as an empty string.
    EXPECT_EQ(other->read(), std::string(1, '\0') + "PING\r\n");
    auto undeclared = forward("9999");
    // The WebSocket itself opens even for a port that nothing listens on; the refusal comes
    // afterwards, on channel 1.
    auto refused = undeclared->readAll();
    EXPECT_NE(refused[1].find("failed to connect to localhost:9999 inside namespace of the pod: connection refused"), std::string::npos);
}

// Watches events during a storm until it has seen additions, expiries, a repeated event counted up
// and an event in the events.k8s.io form.
TEST_F(DemoClusterTest, EventStormAddsCountsUpAndExpiresEvents) {
    HttpsClient watch(server);
    watch.send("GET", "/api/v1/events?watch=1&allowWatchBookmarks=true&resourceVersion=" +
                          std::to_string(server.resourceVersion()),
               {{"Accept", "application/json"}});
    ASSERT_TRUE(waitUntil([&] { return server.openWatches() == 1; }));
    server.setEventRate(2000);
    std::atomic<bool> done{false};
    // Cluster time has to pass for old events to expire, so this thread adds a second every 50 ms,
    // for 1200 steps at most.
    std::thread ticking([&] {
        for (int i = 0; i < 1200 && !done; ++i) {
            *clock.seconds += 1;
            std::this_thread::sleep_for(50ms);
        }
    });
    std::set<std::string> types;
    bool counted = false, microTime = false;
    std::size_t read = 0;
    watch.readUntil([&](const std::string& raw) {
        // Thousands of lines: each is looked at once.
        const auto chunks = HttpsClient::chunks(raw);
        for (; read < chunks.size(); ++read) {
            auto line = boost::json::parse(chunks[read]).as_object();
            std::string type(line.at("type").as_string());
            types.insert(type);
            // The length tested below tells the two time formats apart:
            // "2026-12-15T12:00:00.000000Z" has 27 characters, while a time in whole seconds has
            // 20. The string check comes before the length because eventTime can be null.
            const auto& event = line.at("object").as_object();
            if (type == "MODIFIED" && event.at("count").as_int64() >= 2) counted = true;
            // Written through events.k8s.io: six fractional digits, no counts.
            if (event.at("eventTime").is_string() && event.at("eventTime").as_string().size() == 27 &&
                event.at("lastTimestamp").is_null())
                microTime = true;
        }
        return types.contains("ADDED") && types.contains("DELETED") && counted && microTime;
    }, 90s);
    done = true;
    server.setEventRate(0);
    ticking.join();
    EXPECT_TRUE(types.contains("ADDED"));
    EXPECT_TRUE(types.contains("DELETED")) << "the oldest storm events expire";
    EXPECT_TRUE(counted) << "recurring events are counted up";
    EXPECT_TRUE(microTime);
}

// Drains one node through the eviction API and checks where the replacements go, then cordons the
// last usable node to see a pod wait unscheduled and be bound later.
TEST_F(DemoClusterTest, ADrainedNodeKeepsOnlyItsDaemonSetPodsAndAPodNoNodeTakesWaitsPending) {
    // worker-3 is cordoned; a drain evicts what runs there and no controller puts anything back.
    auto onNode = [&](const std::string& node) {
        std::vector<object> out;
        for (auto& pod : server.objects({"", "pods"}))
            if (const auto* bound = pod.at("spec").as_object().if_contains("nodeName"); bound && *bound == node.c_str()) out.push_back(pod);
        return out;
    };
    // Gives an empty string for a pod without owners. Such a pod is therefore evicted like the
    // rest, as only DaemonSet pods are passed over.
    auto ownerKind = [](const object& pod) {
        const auto* owners = pod.at("metadata").as_object().if_contains("ownerReferences");
        return owners && !owners->as_array().empty() ? std::string(owners->as_array().front().at("kind").as_string()) : std::string();
    };
    // Taken before the evictions, so that a pod whose uid is not in this set must have been
    // created during the test.
    std::set<std::string> seeded;
    for (const auto& pod : server.objects({"", "pods"})) seeded.insert(uidOf(pod));
    HttpsClient client(server);
    std::set<std::string> evicted;
    // The list is a copy taken before the first eviction, so the loop is not disturbed as the pods
    // disappear.
    for (const auto& pod : onNode("worker-3")) {
        if (ownerKind(pod) == "DaemonSet") continue;
        const std::string ns(pod.at("metadata").at("namespace").as_string());
        auto reply = client.request("POST", "/api/v1/namespaces/" + ns + "/pods/" + nameOf(pod) + "/eviction",
                                    R"({"apiVersion":"policy/v1","kind":"Eviction","metadata":{"name":")" + nameOf(pod) + R"("}})",
                                    {{"Content-Type", "application/json"}});
        ASSERT_EQ(reply.status, 201) << nameOf(pod) << ": " << reply.body;
        evicted.insert(ns + "/" + nameOf(pod));
    }
    ASSERT_GE(evicted.size(), 3u);
    // The kubelet stops the evicted pods, and they stay gone as time goes on.
    auto settled = [&] {
        for (const auto& pod : onNode("worker-3"))
            if (ownerKind(pod) != "DaemonSet") return false;
        return true;
    };
    // Seven steps of ten seconds, 70 in all. Checking after each step shows that nothing is put
    // back on the node later on.
    for (int i = 0; i < 7; ++i) {
        *clock.seconds += 10;
        ASSERT_TRUE(waitUntil(settled)) << "step " << i;
    }
    EXPECT_EQ(pods("default", "hello").size(), 2u);
    // Each replacement went to the one node that takes it: worker-1 (control-plane is tainted, worker-2 gone).
    std::set<std::string> replaced;
    for (const auto& pod : server.objects({"", "pods"})) {
        if (seeded.contains(uidOf(pod))) continue;
        replaced.insert(std::string(pod.at("metadata").at("namespace").as_string()) + "/" +
                        std::string(pod.at("metadata").at("labels").at("app").as_string()));
        const auto* node = pod.at("spec").as_object().if_contains("nodeName");
        EXPECT_TRUE(node && *node == "worker-1") << nameOf(pod) << " on " << (node ? boost::json::serialize(*node) : "no node");
    }
    // The finished Jobs' pods are not replaced.
    EXPECT_EQ(replaced, (std::set<std::string>{"default/hello", "shop/api", "shop/web"}));
    // With worker-1 cordoned as well, a deleted pod's successor waits unbound for the scheduler's reason ...
    auto cordon = [&](bool on) {
        // In a JSON merge patch null removes the field, so lifting the cordon leaves the node
        // without unschedulable instead of setting it to false.
        auto reply = client.request("PATCH", "/api/v1/nodes/worker-1", std::string(R"({"spec":{"unschedulable":)") + (on ? "true" : "null") + "}}",
                                    {{"Content-Type", "application/merge-patch+json"}});
        ASSERT_EQ(reply.status, 200) << reply.body;
    };
    cordon(true);
    const auto gone = nameOf(pods("default", "hello").front());
    ASSERT_EQ(client.request("DELETE", "/api/v1/namespaces/default/pods/" + gone).status, 200);
    // Goes by the phase and returns a copy, so that the waiting pod can be compared later with its
    // bound self.
    auto pending = [&]() -> std::optional<object> {
        for (auto& pod : pods("default", "hello"))
            if (pod.at("status").at("phase") == "Pending") return pod;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return pending().has_value(); }));
    const auto waiting = *pending();
    EXPECT_FALSE(waiting.at("spec").as_object().contains("nodeName"));
    const auto& scheduled = waiting.at("status").at("conditions").at(0).as_object();
    EXPECT_EQ(scheduled.at("type"), "PodScheduled");
    EXPECT_EQ(scheduled.at("reason"), "Unschedulable");
    // The reasons have to add up to the four nodes: the tainted control plane, the unreachable
    // worker-2, and the two cordoned ones, worker-1 and worker-3.
    EXPECT_EQ(scheduled.at("message"),
              "0/4 nodes are available: 1 node(s) had untolerated taint {node-role.kubernetes.io/control-plane: }, "
              "1 node(s) had untolerated taint {node.kubernetes.io/unreachable: }, 2 node(s) were unschedulable. "
              "preemption: 0/4 nodes are available: 4 Preemption is not helpful for scheduling.");
    // ... and is bound, the same pod, once worker-1 takes pods again.
    cordon(false);
    ASSERT_TRUE(waitUntil([&] {
        auto now = server.object({{"", "pods"}, "default", nameOf(waiting)});
        return now && now->at("status").at("phase") == "Running";
    }));
    auto bound = *server.object({{"", "pods"}, "default", nameOf(waiting)});
    // The same uid shows that the waiting pod itself was bound, not deleted and made again.
    EXPECT_EQ(uidOf(bound), uidOf(waiting));
    EXPECT_EQ(bound.at("spec").at("nodeName"), "worker-1");
}

// Reads every seeded object of twelve kinds over HTTP and sends it back unchanged, so a field that
// the schema does not know turns up as a refused request.
TEST_F(DemoClusterTest, EveryObjectSavedBackAsServedPassesStrictFieldValidation) {
    struct Kind {
        ResourceId id;
        std::string version;
    };
    const Kind kinds[] = {{{"", "pods"}, "v1"},          {{"", "services"}, "v1"},          {{"", "configmaps"}, "v1"},
                          {{"", "nodes"}, "v1"},         {{"", "serviceaccounts"}, "v1"},   {{"", "persistentvolumeclaims"}, "v1"},
                          {{"apps", "deployments"}, "v1"}, {{"apps", "replicasets"}, "v1"}, {{"apps", "statefulsets"}, "v1"},
                          {{"apps", "daemonsets"}, "v1"}, {{"batch", "jobs"}, "v1"},       {{"batch", "cronjobs"}, "v1"}};
    HttpsClient client(server);
    // A pod with an ephemeral container, as `kubectl debug` leaves it.
    auto debugged = nameOf(podInState("default", "hello", "Running"));
    auto added = client.request("PATCH", "/api/v1/namespaces/default/pods/" + debugged + "/ephemeralcontainers",
                                R"({"spec":{"ephemeralContainers":[{"name":"debugger","image":"busybox","stdin":true,"tty":true}]}})",
                                {{"Content-Type", "application/strategic-merge-patch+json"}});
    ASSERT_EQ(added.status, 200) << added.body;
    for (const auto& kind : kinds) {
        // The core group has an empty name and lives under /api; named groups live under /apis
        // with the group in the path.
        const std::string base = kind.id.group.empty() ? "/api/" + kind.version : "/apis/" + kind.id.group + "/" + kind.version;
        auto objects = server.objects(kind.id);
        // Without this, a kind with no objects would pass without having been tested.
        ASSERT_FALSE(objects.empty()) << kind.id.resource;
        for (const auto& o : objects) {
            const auto& meta = o.at("metadata").as_object();
            const auto* ns = meta.if_contains("namespace");
            // Nodes have no namespace, so that part of the path is left out for them.
            const std::string path = base + (ns ? "/namespaces/" + std::string(ns->as_string()) : "") + "/" + kind.id.resource + "/" + nameOf(o);
            auto served = client.get(path);
            ASSERT_EQ(served.status, 200) << path;
            // Strict validation turns an unknown or repeated field into an error instead of a
            // warning. The dry run goes through the same checks but stores nothing, so the objects
            // still to come are unaffected.
            auto reply = client.request("PUT", path + "?fieldValidation=Strict&dryRun=All", served.body, {{"Content-Type", "application/json"}});
            EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
        }
    }
}

}  // namespace
}  // namespace kubetest::testing

namespace kubetest::testing {
namespace {

TEST(DemoCrashLoopBackOff, DoublesFromTenSecondsToFiveMinutesAndReadsAsTheKubeletPrintsIt) {
    struct Case {
        std::int64_t restarts;
        const char* text;
    };
    // Zero and one restart both wait 10 seconds, then the wait doubles: 5 restarts give 160
    // seconds, printed "2m40s". The sixth would be 320 and is cut to 300, printed "5m0s" with its
    // zero seconds. The case of 1000 makes sure that the doubling does not overflow.
    for (const Case& c : {Case{0, "10s"}, Case{1, "10s"}, Case{2, "20s"}, Case{3, "40s"}, Case{4, "1m20s"}, Case{5, "2m40s"},
                          Case{6, "5m0s"}, Case{7, "5m0s"}, Case{1000, "5m0s"}})
        EXPECT_EQ(DemoCrashLoop::durationText(DemoCrashLoop::backOff(c.restarts)), c.text) << c.restarts << " restarts";
}

// Follows one pod through ten minutes of churn and records the sequence of back-offs it announces.
TEST_F(DemoClusterTest, TheCrashLoopWaitsOutAGrowingBackOffBetweenRestarts) {
    const object first = podInState("shop", "api", "Running");
    const std::string uid = uidOf(first);
    // Finds the pod by uid, so a replacement would count as absent even under the same name. That
    // is how the test shows that restarts happen in place.
    auto current = [&]() -> std::optional<object> {
        for (auto& pod : pods("shop", "api"))
            if (uidOf(pod) == uid) return pod;
        return std::nullopt;
    };
    auto containerOf = [](const object& pod) { return pod.at("status").at("containerStatuses").at(0).as_object(); };
    auto readyOf = [](const object& pod) {
        for (const auto& c : pod.at("status").at("conditions").as_array())
            if (c.at("type") == "Ready") return std::string(c.at("status").as_string());
        return std::string();
    };
    const auto restartsAtStart = containerOf(first).at("restartCount").as_int64();
    server.setChurn(1);
    std::vector<std::string> backOffs;   // the waits the pod was seen in, in order
    bool runningAgain = false;
    // Ten minutes in steps of five seconds.
    for (int step = 0; step < 120; ++step) {
        // Read before the clock moves, so that a write made at once counts as the reaction to this
        // step.
        const auto before = server.resourceVersion();
        *clock.seconds += 5;
        ASSERT_TRUE(waitUntil([&] { return server.resourceVersion() != before; })) << "the cluster stopped at step " << step;
        auto pod = current();
        ASSERT_TRUE(pod) << "the crash-looping pod is restarted in place, never replaced";
        const auto container = containerOf(*pod);
        const auto& state = container.at("state").as_object();
        if (const auto* waiting = state.if_contains("waiting")) {
            EXPECT_EQ(waiting->at("reason"), "CrashLoopBackOff");
            EXPECT_EQ(readyOf(*pod), "False");
            EXPECT_FALSE(container.at("ready").as_bool());
            std::string message(waiting->at("message").as_string());
            EXPECT_NE(message.find(" restarting failed container=api pod=" + nameOf(*pod) + "_shop(" + uid + ")"), std::string::npos)
                << message;
            // "back-off " is 9 characters long, so the duration starts at index 9 and ends at the
            // next space. In "back-off 1m20s restarting" that space is at 14, which leaves 5
            // characters: "1m20s".
            std::string wait = message.substr(std::string("back-off ").size(), message.find(' ', 9) - 9);
            // One wait lasts for several steps, so a duration is recorded when it differs from the
            // last one and not at each sighting.
            if (backOffs.empty() || backOffs.back() != wait) backOffs.push_back(wait);
        } else if (!backOffs.empty()) {
            // Looked at only once a back-off has been seen. From then on the container must be
            // either waiting or running, and running goes with a Ready pod.
            ASSERT_TRUE(state.contains("running"));
            EXPECT_EQ(readyOf(*pod), "True");
            runningAgain = true;
        }
    }
    server.setChurn(0);
    EXPECT_TRUE(runningAgain) << "the container is started again once its back-off is over";
    // Ten-second runs between the waits: six exits in ten minutes, where a restart at every step of churn made a
    // hundred.
    EXPECT_EQ(backOffs, (std::vector<std::string>{"10s", "20s", "40s", "1m20s", "2m40s", "5m0s"}));
    // Compared with the count at the start, because the seeded pod may already have restarts
    // behind it.
    EXPECT_EQ(containerOf(*current()).at("restartCount").as_int64() - restartsAtStart, 6);
}

}  // namespace
}  // namespace kubetest::testing
