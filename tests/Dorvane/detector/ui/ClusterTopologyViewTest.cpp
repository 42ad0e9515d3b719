// The topology mode of a cluster window, driven offscreen against the test API server's Cluster API
// estate: the outline keeps expansion and selection across polls, a condition flip brings the
// timeline, failed kinds are named, and a context without Cluster API says so.
#include "Dorvane/components/ui/ConditionTimelineView.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/detector/ClusterTopologyModel.h"
#include "Dorvane/detector/ui/ClusterTopologyView.h"
#include "Dorvane/detector/ui/TopologyNodeDetail.h"
#include "Dorvane/detector/ui/TopologyRow.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"
#include "tests/support/ClusterApiEstate.h"
#include "tests/support/Json.h"

#include <boost/signals2/connection.hpp>

#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardItem>
#include <QTest>
#include <QTreeView>

namespace dorvane::shell::testing {
namespace {

using detector::ui::ClusterTopologyView;
using detector::ui::TopologyRow;

kubetest::ServerOptions scenario(const char* name)
{
    kubetest::ServerOptions options;
    options.scenario = name;
    return options;
}

class ClusterTopologyViewTest : public ShellBench {
protected:
    ClusterTopologyViewTest() : ShellBench(scenario("topology")) {}

    ui::ClusterWindow* window = nullptr;

    ClusterTopologyView* openTopology()
    {
        window = openConnectedWindow(WindowMode::topology);
        if (!window)
            return nullptr;
        // Offered only under the Cluster kind.
        QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier | Qt::AltModifier);
        runFor(200);
        EXPECT_EQ(window->topologyView(), nullptr);
        auto cluster = window->session()->kind("clusters.cluster.x-k8s.io");
        if (!cluster)
            return nullptr;
        window->selection().showKind(*cluster);
        runFor(100);
        QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier | Qt::AltModifier);
        runUntil([&] { return window->topologyView() != nullptr; }, 5000);
        return window->topologyView();
    }

    QString uidOf(const std::string& group, const std::string& resource, const std::string& name) const
    {
        const auto object = server.object({{group, resource}, kubetest::clusterApiNamespace, name});
        return object ? QString::fromStdString(std::string(object->at("metadata").at("uid").as_string())) : QString();
    }

    // Waits for `count` more publications of the forest.
    bool polled(ClusterTopologyView* pane, int count)
    {
        int seen = 0;
        boost::signals2::scoped_connection counted = pane->model().changed.connect([&] { ++seen; });
        return runUntil([&] { return seen >= count; }, 20000);
    }
};

TEST_F(ClusterTopologyViewTest, TheOutlineKeepsExpansionAndSelectionAcrossPolls)
{
    auto* pane = openTopology();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return pane->model().hasLoaded(); }, 20000));
    auto* tree = pane->outline();
    ASSERT_TRUE(tree->isVisibleTo(window));
    EXPECT_EQ(tree->model()->rowCount(), 2);
    EXPECT_TRUE(showsText(window->topologyDetail(), "Nothing selected"));

    // Cluster → MachineDeployment → MachineSet → Machine → its provider machine → the VM.
    const std::vector<QString> path{uidOf("cluster.x-k8s.io", "clusters", "edge-west"),
                                    uidOf("cluster.x-k8s.io", "machinedeployments", "edge-west-md-0"),
                                    uidOf("cluster.x-k8s.io", "machinesets", "edge-west-md-0-5d8f7"),
                                    uidOf("cluster.x-k8s.io", "machines", "edge-west-md-0-5d8f7-2"),
                                    uidOf("infrastructure.cluster.x-k8s.io", "kubevirtmachines", "edge-west-md-0-5d8f7-2")};
    for (const auto& uid : path) {
        auto* item = pane->item(uid);
        ASSERT_NE(item, nullptr) << uid.toStdString();
        tree->expand(item->index());
    }
    const QString vm = uidOf("kubevirt.io", "virtualmachines", "edge-west-md-0-5d8f7-2");
    ASSERT_NE(pane->item(vm), nullptr);
    EXPECT_EQ(pane->item(vm)->parent(), pane->item(path.back())) << "adopted by name";
    const QModelIndex vmIndex = pane->item(vm)->index();
    tree->scrollTo(vmIndex);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(vmIndex).center());
    EXPECT_EQ(pane->model().selectedID(), vm.toStdString());
    auto* detail = window->topologyDetail();
    EXPECT_TRUE(showsText(detail, "VirtualMachine"));
    EXPECT_TRUE(showsText(detail, "edge-west-md-0-5d8f7-2"));
    ASSERT_NE(detail->openButton(), nullptr);
    EXPECT_EQ(detail->openButton()->toolTip(),
              "Leave the topology and select edge-west-md-0-5d8f7-2 in its VirtualMachine list");

    const auto* machine = pane->item(path[3]);
    EXPECT_EQ(machine->data(Qt::AccessibleTextRole).toString(), "Machine edge-west-md-0-5d8f7-2, healthy");
    EXPECT_EQ(machine->data(TopologyRow::chipRole).toString(), "Running");
    dorvane::test::saveInBothAppearances(window, "detector", "topology-outline");
    EXPECT_EQ(dorvane::test::unreadableGlyphs(window, {detail->openButton()}), std::vector<std::string>{});

    // Two polls later the same rows are open and the same row is selected.
    ASSERT_TRUE(polled(pane, 2));
    for (const auto& uid : path)
        EXPECT_TRUE(tree->isExpanded(pane->item(uid)->index())) << uid.toStdString();
    EXPECT_EQ(tree->currentIndex(), pane->item(vm)->index());
    EXPECT_TRUE(tree->selectionModel()->isSelected(pane->item(vm)->index()));
    EXPECT_EQ(pane->model().selectedID(), vm.toStdString());

    // The way out: the VM's own table, the mode left.
    QTest::mouseClick(detail->openButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return window->topologyView() == nullptr; }, 5000));
    EXPECT_EQ(window->session()->selectedKind()->kind, "VirtualMachine");
}

// A row whose object is given another owner moves there with its expanded rows still open: one
// moved to a parent met later in the outline, one to a parent met earlier.
TEST_F(ClusterTopologyViewTest, ARowMovedToAnotherOwnerKeepsItsOpenRows)
{
    auto* pane = openTopology();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return pane->model().hasLoaded(); }, 20000));
    auto* tree = pane->outline();
    struct Move {
        std::string machine;
        QString newOwner;
        std::string ownerKind;
        std::string ownerName;
    };
    const std::vector<Move> moves{
        {"edge-west-md-0-5d8f7-2", uidOf("cluster.x-k8s.io", "clusters", "lab-sandbox"), "Cluster", "lab-sandbox"},
        {"lab-sandbox-worker-0", uidOf("cluster.x-k8s.io", "machinesets", "edge-west-md-0-5d8f7"), "MachineSet",
         "edge-west-md-0-5d8f7"},
    };
    for (const auto& move : moves) {
        // The machine, its provider machine and the virtual machine under it are open.
        for (const auto& [group, resource] : std::vector<std::pair<std::string, std::string>>{
                 {"cluster.x-k8s.io", "machines"}, {"infrastructure.cluster.x-k8s.io", "kubevirtmachines"}, {"kubevirt.io", "virtualmachines"}}) {
            auto* item = pane->item(uidOf(group, resource, move.machine));
            ASSERT_NE(item, nullptr) << move.machine << " " << resource;
            tree->expand(item->index());
        }
        ASSERT_NE(pane->item(move.newOwner), nullptr);
        ASSERT_TRUE(server.modify({{"cluster.x-k8s.io", "machines"}, kubetest::clusterApiNamespace, move.machine},
                                  [&](boost::json::object& o) {
                                      o["metadata"].as_object()["ownerReferences"] = boost::json::array{boost::json::object{
                                          {"apiVersion", "cluster.x-k8s.io/v1beta1"}, {"kind", move.ownerKind},
                                          {"name", move.ownerName}, {"uid", move.newOwner.toStdString()}, {"controller", true}}};
                                  }));
    }
    for (const auto& move : moves) {
        const QString machine = uidOf("cluster.x-k8s.io", "machines", move.machine);
        ASSERT_TRUE(runUntil([&] {
            const auto* item = pane->item(machine);
            return item && item->parent() == pane->item(move.newOwner);
        }, 15000)) << move.machine;
        for (const auto& [group, resource] : std::vector<std::pair<std::string, std::string>>{
                 {"cluster.x-k8s.io", "machines"}, {"infrastructure.cluster.x-k8s.io", "kubevirtmachines"}, {"kubevirt.io", "virtualmachines"}})
            EXPECT_TRUE(tree->isExpanded(pane->item(uidOf(group, resource, move.machine))->index())) << move.machine << " " << resource;
    }
}

// A poll tells the outline of the rows that changed and nothing more: one change for the machine
// whose phase moved, no rows taken out, put in or moved, however many nodes stand as they stood.
TEST_F(ClusterTopologyViewTest, APollRewritesOnlyTheRowsThatChanged)
{
    auto* pane = openTopology();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return pane->model().hasLoaded(); }, 20000));
    pane->outline()->expandAll();
    const QString machine = uidOf("cluster.x-k8s.io", "machines", "edge-west-md-0-5d8f7-2");
    // The estate's controller flips this machine's readiness now and then: its row may change too.
    const QString flipping = uidOf("cluster.x-k8s.io", "machines", kubetest::flippingMachine);
    std::vector<QString> rewritten;
    int rearranged = 0;
    QObject watching;
    auto* rows = pane->outline()->model();
    QObject::connect(rows, &QAbstractItemModel::dataChanged, &watching, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row)
            if (const QString uid = from.siblingAtRow(row).data(TopologyRow::uidRole).toString(); uid != flipping)
                rewritten.push_back(uid);
    });
    const auto count = [&] { ++rearranged; };
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, &watching, count);
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, &watching, count);
    QObject::connect(rows, &QAbstractItemModel::rowsMoved, &watching, count);
    QObject::connect(rows, &QAbstractItemModel::layoutChanged, &watching, count);
    QObject::connect(rows, &QAbstractItemModel::modelReset, &watching, count);

    ASSERT_TRUE(server.modify({{"cluster.x-k8s.io", "machines"}, kubetest::clusterApiNamespace, "edge-west-md-0-5d8f7-2"},
                              [](boost::json::object& o) { o["status"].as_object()["phase"] = "Deleting"; }));
    ASSERT_TRUE(runUntil([&] { return pane->item(machine)->data(TopologyRow::chipRole).toString() == "Deleting"; }, 15000));
    ASSERT_TRUE(polled(pane, 1));
    EXPECT_EQ(rewritten, std::vector<QString>{machine});
    EXPECT_EQ(rearranged, 0);
    EXPECT_EQ(pane->item(machine)->data(TopologyRow::severityRole).toInt(), int(components::StatusSeverity::progressing));
}

TEST_F(ClusterTopologyViewTest, AConditionFlipShowsTheConditionsTimeline)
{
    auto* pane = openTopology();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return pane->model().hasLoaded(); }, 20000));
    // An instance reports one condition: one transition, no timeline yet.
    const QString instance = uidOf("kubevirt.io", "virtualmachineinstances", "edge-west-md-0-5d8f7-2");
    pane->model().setSelectedID(instance.toStdString());
    auto* detail = window->topologyDetail();
    ASSERT_TRUE(runUntil([&] { return detail->openButton() != nullptr; }, 5000));
    EXPECT_EQ(detail->timeline(), nullptr);
    EXPECT_TRUE(pane->outline()->isExpanded(pane->item(instance)->parent()->index())) << "the selection is revealed";

    ASSERT_TRUE(server.modify({{"kubevirt.io", "virtualmachineinstances"}, kubetest::clusterApiNamespace, "edge-west-md-0-5d8f7-2"},
                              [](boost::json::object& o) {
                                  auto& ready = o["status"].as_object()["conditions"].as_array()[0].as_object();
                                  ready["status"] = "False";
                                  ready["reason"] = "GuestNotRunning";
                                  ready["message"] = "The guest agent stopped answering";
                                  ready["lastTransitionTime"] = kubetest::json::timestamp(std::chrono::system_clock::now());
                              }));
    ASSERT_TRUE(runUntil([&] { return detail->timeline() != nullptr; }, 15000));
    ASSERT_EQ(detail->timeline()->entries().size(), 2u);
    EXPECT_EQ(detail->timeline()->entries()[1].status, "False");
    EXPECT_EQ(pane->item(instance)->data(TopologyRow::severityRole).toInt(), int(components::StatusSeverity::warning));
    EXPECT_EQ(pane->item(instance)->data(TopologyRow::chipRole).toString(), "Running");
    EXPECT_TRUE(showsText(detail, "Conditions timeline"));
    dorvane::test::saveInBothAppearances(window, "detector", "topology-timeline");

    // The object goes: the detail falls back, the selection stays for its UID.
    ASSERT_TRUE(server.remove({{"kubevirt.io", "virtualmachineinstances"}, kubetest::clusterApiNamespace, "edge-west-md-0-5d8f7-2"}));
    ASSERT_TRUE(runUntil([&] { return showsText(detail, "Nothing selected"); }, 15000));
    EXPECT_EQ(pane->model().selectedID(), instance.toStdString());
    EXPECT_FALSE(pane->outline()->selectionModel()->hasSelection());
}

TEST_F(ClusterTopologyViewTest, NamesTheKindsThatCouldNotBeListed)
{
    server.setFault("/apis/cluster.x-k8s.io/v1beta1/machinesets",
                    kubetest::Fault::withStatus(403, R"({"kind":"Status","apiVersion":"v1","status":"Failure",
                        "message":"machinesets.cluster.x-k8s.io is forbidden","reason":"Forbidden","code":403})"));
    auto* pane = openTopology();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return pane->model().hasLoaded(); }, 20000));
    ASSERT_TRUE(pane->failureBanner()->isVisibleTo(pane));
    EXPECT_TRUE(shownTextStartingWith(pane->failureBanner(), "Not shown, could not be listed:\nMachineSet (cluster.x-k8s.io): ")
                    .contains("forbidden"));
    saveScreenshot(window, "topology-kind-failed");

    // Nothing readable at all: which kinds and why, not "No clusters".
    for (const auto& kind : detector::ClusterTopologyModel::topologyKinds(window->session()->catalog()))
        server.setFault(detector::ClusterTopologyModel::listPath(kind), kubetest::Fault::withStatus(503, "down for maintenance"));
    ASSERT_TRUE(runUntil([&] { return pane->placeholder()->isVisibleTo(pane); }, 15000));
    EXPECT_EQ(pane->placeholder()->content().title, "Topology could not be read");
    EXPECT_TRUE(pane->placeholder()->content().detail.startsWith("Cluster (cluster.x-k8s.io): "));
    EXPECT_FALSE(showsText(pane, "No clusters"));
    dorvane::test::saveInBothAppearances(window, "detector", "topology-unreadable");
}

// A reconnect ends the mode, as any lost connection does; back in it, the pane polls the new
// connection at once, so what changed meanwhile shows.
TEST_F(ClusterTopologyViewTest, BackAfterAReconnectThePanePollsTheNewConnection)
{
    auto* pane = openTopology();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return pane->model().hasLoaded(); }, 20000));
    auto& model = pane->model();
    const QString machine = uidOf("cluster.x-k8s.io", "machines", "edge-west-md-0-5d8f7-2");
    ASSERT_NE(pane->item(machine), nullptr);
    EXPECT_EQ(pane->item(machine)->data(TopologyRow::chipRole).toString(), "Running");

    window->session()->reload();
    ASSERT_TRUE(runUntil([&] { return window->topologyView() == nullptr; }, 10000));
    EXPECT_FALSE(model.isPolling());
    ASSERT_TRUE(server.modify({{"cluster.x-k8s.io", "machines"}, kubetest::clusterApiNamespace, "edge-west-md-0-5d8f7-2"},
                              [](boost::json::object& o) { o["status"].as_object()["phase"] = "Deleting"; }));
    ASSERT_TRUE(runUntil([&] {
        const auto& kind = window->session()->selectedKind();
        return connected(*window) && kind && detector::ClusterTopologyModel::isClusterKind(*kind);
    }));
    focus(window);
    QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(runUntil([&] { return window->topologyView() != nullptr; }, 5000));
    pane = window->topologyView();
    EXPECT_EQ(&pane->model(), &model);
    EXPECT_TRUE(model.isPolling());
    EXPECT_TRUE(runUntil([&] {
        const auto* item = pane->item(machine);
        return item && item->data(TopologyRow::chipRole).toString() == "Deleting";
    }, 10000));
}

class ClusterTopologyWithoutClusterApiTest : public ShellBench {
protected:
    ClusterTopologyWithoutClusterApiTest() : ShellBench(scenario("")) {}
};

TEST_F(ClusterTopologyWithoutClusterApiTest, SaysThereIsNoClusterApiHere)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(runUntil([&] { return connected(*window); }));
    // The pane and detail as the window shows them, over this window's session.
    auto model = detector::ClusterTopologyModel::create(window->session()->shared_from_this());
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* pane = new ClusterTopologyView(model, &host);
    layout->addWidget(pane, 2);
    layout->addWidget(new detector::ui::TopologyNodeDetail(model, window->session()->shared_from_this(), &host), 1);
    host.resize(1000, 600);
    host.show();
    EXPECT_TRUE(model->isPolling());
    ASSERT_TRUE(runUntil([&] { return model->capiAbsent(); }, 10000));
    EXPECT_TRUE(pane->placeholder()->isVisibleTo(pane));
    EXPECT_EQ(pane->placeholder()->content().title, "No Cluster API here");
    EXPECT_FALSE(pane->outline()->isVisibleTo(pane));
    dorvane::test::saveInBothAppearances(&host, "detector", "topology-no-cluster-api");
    host.hide();
    EXPECT_FALSE(model->isPolling());
}

} // namespace
} // namespace dorvane::shell::testing
