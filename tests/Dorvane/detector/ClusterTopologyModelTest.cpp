// The topology model against the test API server's Cluster API estate: the forest it publishes,
// the kinds it never lists, what it says without Cluster API and when kinds fail, and that a
// cancelled reload publishes nothing.
#include "Dorvane/detector/ClusterTopologyModel.h"
#include "Dorvane/session/ClusterSession.h"
#include "tests/Dorvane/session/SessionTestSupport.h"
#include "tests/support/ClusterApiEstate.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/json.hpp>
#include <boost/signals2/connection.hpp>

#include <algorithm>

namespace dorvane::detector {
namespace {

using namespace std::chrono_literals;

// The poll's pause, shortened and counted.
boost::asio::awaitable<void> countedPause(int* pauses, async::Clock::Duration duration)
{
    // Checked on each call, so the model must ask for its real poll interval even though the wait
    // that follows is only 20 ms.
    EXPECT_EQ(duration, ClusterTopologyModel::pollInterval);
    ++*pauses;
    co_await async::Clock::system().sleep(20ms);
}

// Runs the model against the bench's test server. A test seeds objects and faults first, then
// calls connect, which creates the session and the model, and then either reloads once or starts
// polling. The other helpers dereference the model or read the server's request log.
class ClusterTopologyModelTest : public dorvane::testing::SessionBench {
protected:
    ClusterTopologyModelTest() { server.writeKubeconfig(kubeconfig); }
    ~ClusterTopologyModelTest() override
    {
        // The model was created on the session, so it is released before the session is finished.
        // The check covers a test that ended before connect made a session.
        model.reset();
        if (session)
            finish(session);
    }

    void seedEstate()
    {
        kubetest::seedClusterApi([&](boost::json::object item) { return server.seed(std::move(item)); },
                                 std::chrono::system_clock::now());
    }

    void connect(async::Clock clock = async::Clock::system())
    {
        session = newSession();
        load(*session, "admin");
        // A failed assertion here returns from this helper only, so the model stays null and the
        // calling test still runs on.
        ASSERT_TRUE(runUntil([&] { return connected(*session); }));
        model = ClusterTopologyModel::create(session, std::move(clock));
    }

    void reload()
    {
        bool done = false;
        // The handler sets the flag whether the coroutine returned or threw, and it drops the
        // exception. A reload that fails therefore shows up in the model's state and not here.
        boost::asio::co_spawn(io, model->reload(), [&](std::exception_ptr) { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }

    std::size_t listsOf(const std::string& resource) const
    {
        const auto requests = server.requests();
        return std::size_t(std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
            // The slash keeps longer resource names apart: a path ending in /kubevirtclusters does
            // not count as clusters. Watch requests use the same path and are told apart by their
            // query.
            return r.method == "GET" && r.path.ends_with("/" + resource) && !r.query.contains("watch");
        }));
    }

    std::vector<std::string> rootNames() const
    {
        std::vector<std::string> names;
        for (const auto& root : model->roots())
            names.push_back(root.kind.kind + "/" + root.name);
        return names;
    }

    std::shared_ptr<ClusterSession> session;
    std::shared_ptr<ClusterTopologyModel> model;
};

TEST_F(ClusterTopologyModelTest, PublishesTheEstateAsAForestAndRecordsItsConditions)
{
    seedEstate();
    connect();
    int published = 0;
    // Declared after the counter it captures, so it disconnects before the counter goes out of
    // scope.
    boost::signals2::scoped_connection counted = model->changed.connect([&] { ++published; });
    reload();
    EXPECT_TRUE(model->hasLoaded());
    EXPECT_FALSE(model->capiAbsent());
    EXPECT_TRUE(model->failures().empty());
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Cluster/edge-west", "Cluster/lab-sandbox"}));

    const auto& edge = model->roots()[0];
    ASSERT_TRUE(edge.children);
    std::vector<std::string> kinds;
    for (const auto& child : *edge.children)
        kinds.push_back(child.kind.kind + "/" + child.name);
    // Siblings come in order of level: control plane 1, infrastructure cluster 2, deployment 3,
    // pool 5. The pool is thus the last child, which the severity check below relies on.
    EXPECT_EQ(kinds, (std::vector<std::string>{"KubeadmControlPlane/edge-west-control-plane", "KubevirtCluster/edge-west",
                                               "MachineDeployment/edge-west-md-0", "MachinePool/edge-west-pool-0"}));
    // The uid is read back from the server's stored object, so the test does not depend on how
    // uids are made up for the estate.
    const auto* vm = model->node(std::string(server.object({{"kubevirt.io", "virtualmachines"}, "fleet", "edge-west-md-0-5d8f7-2"})
                                                  ->at("metadata").at("uid").as_string()));
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(vm->children);
    EXPECT_EQ(vm->children->front().kind.kind, "VirtualMachineInstance");
    EXPECT_EQ(model->node("no-such-uid"), nullptr);
    EXPECT_EQ(edge.children->back().severity, components::StatusSeverity::warning) << "the pool is not Ready";

    // The Cluster's three conditions are three transitions at once; a template is never listed.
    EXPECT_EQ(session->conditionHistory().transitions(edge.id).size(), 3u);
    EXPECT_EQ(listsOf("kubevirtmachinetemplates"), 0u);
    EXPECT_EQ(listsOf("clusters"), 1u);

    // Every reload publishes, even the same forest.
    const auto before = published;
    reload();
    EXPECT_GT(published, before);
}

// A later poll hands the history only the conditions that changed; after the history was emptied,
// every node's conditions again.
TEST_F(ClusterTopologyModelTest, RecordsWhatChangedAndEverythingAgainAfterTheHistoryWasEmptied)
{
    seedEstate();
    connect();
    auto& history = session->conditionHistory();
    int changes = 0;
    boost::signals2::scoped_connection counted = history.changed.connect([&] { ++changes; });
    reload();
    const std::string edge = model->roots()[0].id;
    const std::string lab = model->roots()[1].id;
    ASSERT_EQ(history.transitions(edge).size(), 3u);
    EXPECT_GT(history.byUID().size(), 10u);
    // One signal for more than ten nodes means the conditions are handed over as one batch; a
    // signal per node would give a count above ten.
    EXPECT_EQ(changes, 1) << "every node's conditions in one notification";
    changes = 0;
    reload();
    EXPECT_EQ(changes, 0) << "nothing new";

    ASSERT_TRUE(server.modify({{"cluster.x-k8s.io", "clusters"}, kubetest::clusterApiNamespace, "edge-west"},
                              [](boost::json::object& o) {
                                  // Changes the first condition in place, so the seeded Cluster
                                  // must keep the condition meant here at index 0. One status flip
                                  // adds one transition, which takes the history from 3 to 4.
                                  auto& ready = o["status"].as_object()["conditions"].as_array()[0].as_object();
                                  ready["status"] = "False";
                                  ready["reason"] = "ControlPlaneUnreachable";
                              }));
    reload();
    EXPECT_EQ(history.transitions(edge).size(), 4u);
    EXPECT_EQ(changes, 1) << "the one node that changed";

    history.reset();
    // Zeroed after the reset, so that a notification from the reset itself is not counted as one
    // from the reload.
    changes = 0;
    reload();
    EXPECT_EQ(changes, 1);
    // The count is 3 again and not 4, because the flip was forgotten with the rest and only the
    // present state of each condition is recorded.
    EXPECT_EQ(history.transitions(edge).size(), 3u) << "the conditions as they stand";
    EXPECT_EQ(history.transitions(lab).size(), 2u);
}

// Nothing is seeded, so the server offers no Cluster kind. The load still counts as finished, and
// only the absent flag tells this empty forest from an estate without clusters.
TEST_F(ClusterTopologyModelTest, SaysClusterApiIsAbsentWithoutTheClusterKind)
{
    connect();
    reload();
    EXPECT_TRUE(model->capiAbsent());
    EXPECT_TRUE(model->hasLoaded());
    EXPECT_TRUE(model->roots().empty());
}

TEST_F(ClusterTopologyModelTest, NamesTheKindsThatFailedAndWhy)
{
    seedEstate();
    // The fault hits one list path only, so the other kinds are still read and exactly one failure
    // is expected. Its reason must carry the server's own message, which holds the word searched
    // for below.
    server.setFault("/apis/cluster.x-k8s.io/v1beta1/machinesets",
                    kubetest::Fault::withStatus(403, R"({"kind":"Status","apiVersion":"v1","status":"Failure",
                        "message":"machinesets.cluster.x-k8s.io is forbidden: User cannot list resource","reason":"Forbidden","code":403})"));
    connect();
    reload();
    ASSERT_EQ(model->failures().size(), 1u);
    EXPECT_EQ(model->failures()[0].kind.kind, "MachineSet");
    EXPECT_NE(model->failures()[0].reason.find("forbidden"), std::string::npos) << model->failures()[0].reason;
    // What was listed still shows; the machines of the unread set stand as roots of their own.
    const auto roots = rootNames();
    EXPECT_NE(std::find(roots.begin(), roots.end(), "Machine/edge-west-md-0-5d8f7-2"), roots.end());

    server.clearFaults();
    reload();
    EXPECT_TRUE(model->failures().empty());
}

TEST_F(ClusterTopologyModelTest, ACancelledReloadPublishesNothing)
{
    seedEstate();
    connect();
    reload();
    // Held by value, so it can still be compared after later reloads have had their chance to
    // replace the model's roots.
    const auto forest = model->roots();
    ASSERT_EQ(forest.size(), 2u);

    // The second reload is stopped while the machine sets are being read: nothing of it lands,
    // neither the deleted cluster's absence nor orphans as roots.
    ASSERT_TRUE(server.remove({{"cluster.x-k8s.io", "clusters"}, "fleet", "lab-sandbox"}));
    kubetest::Fault slow;
    // Holds the answer back long enough for the test to stop the loop while this request is open.
    slow.delayBeforeHead = 1500ms;
    server.setFault("/apis/cluster.x-k8s.io/v1beta1/machinesets", slow);
    int published = 0;
    boost::signals2::scoped_connection counted = model->changed.connect([&] { ++published; });
    model->startPolling();
    // The first reload made one such request, so a count of two means the polling loop's own
    // request has reached the server.
    ASSERT_TRUE(runUntil([&] { return listsOf("machinesets") == 2; }));
    model->stopPolling();
    EXPECT_FALSE(model->isPolling());
    // Longer than the 1500 ms delay, so a late answer would have arrived and been published by now
    // if the stop had not taken effect.
    runFor(2500ms);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(model->roots(), forest);

    // A fresh loop reloads at once.
    server.clearFaults();
    model->startPolling();
    ASSERT_TRUE(runUntil([&] { return published > 0; }));
    model->stopPolling();
    // With its Cluster deleted, what hung below lab-sandbox has no parent and rises to the top.
    // The roots sort by level: Cluster 0, infrastructure cluster 2, machine 5.
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Cluster/edge-west", "KubevirtCluster/lab-sandbox", "Machine/lab-sandbox-worker-0"}));
}

TEST_F(ClusterTopologyModelTest, PollsAgainOnlyAfterEachPause)
{
    seedEstate();
    int pauses = 0;
    async::Clock clock = async::Clock::system();
    // The lambda only calls the coroutine, which takes the pointer and duration as parameters and
    // so keeps copies in its own frame. The pointer leads to a local of this test while the model
    // lives until the fixture is destroyed, so polling has to stop before the test returns.
    clock.sleep = [counter = &pauses](async::Clock::Duration duration) { return countedPause(counter, duration); };
    connect(clock);
    int published = 0;
    boost::signals2::scoped_connection counted = model->changed.connect([&] { ++published; });
    model->startPolling();
    model->startPolling(); // one loop only
    ASSERT_TRUE(runUntil([&] { return published >= 3; }));
    model->stopPolling();
    runFor(200ms);
    // Each reload lists the Cluster kind once, and one reload precedes each pause.
    EXPECT_EQ(listsOf("clusters"), std::size_t(published));
    // The stop can fall before or after the pause that follows the last reload. With 3 reloads
    // published, 2 or 3 pauses are both right.
    EXPECT_LE(pauses, published);
    EXPECT_GE(pauses, published - 1);
}

} // namespace
} // namespace dorvane::detector
