/*
 * Checks what a window has selected while the session under it lists, changes and loses objects on
 * the test API server. A test connects a session, puts a WindowSelection over it, makes its
 * changes through onMain and waits until the list or the selection has followed. Listings and
 * watch events arrive asynchronously, so a positive expectation is polled for, while an
 * expectation that nothing happens first gives the loop some time to prove it wrong. The selection
 * is released before the session is finished.
 */
#include "Dorvane/shell/WindowSelection.h"

#include "tests/Dorvane/session/SessionTestSupport.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace {

using dorvane::ClusterSession;
using dorvane::shell::ModeRegistry;
using dorvane::shell::WindowMode;
using dorvane::shell::WindowSelection;
using Scope = ClusterSession::NamespaceScope;

class WindowSelectionTest : public dorvane::testing::SessionBench {
protected:
    // A connected session listing the pods of all namespaces, and a window over it.
    std::shared_ptr<ClusterSession> connectedSession()
    {
        // Seeded before the session loads, so the first listing can already hold all three pods.
        // Their names share the prefix "web-", which the filter test relies on.
        for (const char* name : {"web-1", "web-2", "web-3"})
            server.seed(boost::json::parse(std::string(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")") + name +
                                           R"(","namespace":"default"},"spec":{"containers":[{"name":"app","image":"nginx"}]}})")
                            .as_object());
        server.writeKubeconfig(kubeconfig);
        auto session = newSession();
        load(*session, std::string("admin"));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this helper
        // has to return the session. After a failure here the caller goes on with a session that
        // is not connected.
        EXPECT_TRUE(runUntil([&] { return connected(*session); }));
        onMain([&] { session->selectNamespace(Scope::all()); });
        return session;
    }

    // True as soon as the list holds that many objects, false if the wait runs out. It compares
    // counts alone, so it cannot tell which objects are there.
    bool listed(const ClusterSession& session, std::size_t atLeast)
    {
        return runUntil([&] { return dorvane::shell::listedObjectCount(session) >= atLeast; });
    }

    // Belongs to the fixture and so outlives the windows the tests build from it. A test installs
    // the modes it needs before it creates its window.
    ModeRegistry modes;
};

TEST_F(WindowSelectionTest, APendingRowSelectsOnceListedAndLeavesTheModeOnlyThen)
{
    modes.install(WindowMode::firehose);
    auto session = connectedSession();
    // The window holds the session: it goes before the session is finished.
    auto selection = std::make_unique<WindowSelection>(session, modes);
    auto& window = *selection;
    ASSERT_TRUE(listed(*session, 1));
    onMain([&] { window.selectMode(WindowMode::firehose); });
    ASSERT_EQ(window.activeMode(), WindowMode::firehose);

    // Navigation to an object that is not listed: the user stays in the mode while it waits.
    onMain([&] { session->setPendingRowSelection(std::string("no-such-uid")); });
    // No event marks that a row was not selected, so the loop simply runs for a while. The
    // explicit apply after it makes one more attempt, which must leave both the mode and the
    // pending value alone.
    runFor(std::chrono::milliseconds(300));
    onMain([&] { window.applyPendingSelection(); });
    EXPECT_EQ(window.activeMode(), WindowMode::firehose);
    EXPECT_EQ(session->pendingRowSelection(), std::string("no-such-uid"));

    // An explicit choice drops the stale value.
    onMain([&] { window.selectMode(WindowMode::firehose); });
    EXPECT_EQ(session->pendingRowSelection(), std::nullopt);

    // A pending row that is listed is taken up: the mode ends and the inspector opens.
    const auto target = dorvane::shell::listedObjects(*session).front();
    onMain([&] { session->setPendingRowSelection(target.id); });
    // Nobody calls applyPendingSelection() this time: the window has to react to the pending value
    // by itself.
    ASSERT_TRUE(runUntil([&] { return window.selectedRowID() == target.id; }));
    EXPECT_EQ(window.activeMode(), std::nullopt);
    EXPECT_EQ(session->pendingRowSelection(), std::nullopt);
    EXPECT_TRUE(window.inspectorPresented());
    selection.reset();
    finish(session);
}

TEST_F(WindowSelectionTest, APendingNameMatchesOnlyUnderItsOwnKind)
{
    auto session = connectedSession();
    // The window holds the session: it goes before the session is finished.
    auto selection = std::make_unique<WindowSelection>(session, modes);
    auto& window = *selection;
    ASSERT_TRUE(listed(*session, 1));
    const auto pod = dorvane::shell::listedObjects(*session).front();

    // A name left pending for services never picks the pod of that name.
    const auto services = session->kind("services");
    ASSERT_TRUE(services);
    // Both calls run in one step on the main thread, so the loop gets no turn in which the name is
    // pending while pods is still the kind shown.
    onMain([&] {
        session->setPendingNameSelection(ClusterSession::PendingNameSelection{pod.name, pod.namespaceName});
        session->selectKind(*services);
    });
    runFor(std::chrono::milliseconds(300));
    const auto pods = session->kind("pods");
    ASSERT_TRUE(pods);
    onMain([&] { session->selectKind(*pods); });
    ASSERT_TRUE(listed(*session, 1));
    // The pod of that name is listed again by now, so a match by name alone would have its chance
    // to show during this wait.
    runFor(std::chrono::milliseconds(500));
    EXPECT_NE(window.selectedRowID(), pod.id) << "the name belonged to another kind";

    // The same name under its own kind is taken up.
    onMain([&] {
        // The value set next equals the one left over from services. Clearing first makes it a new
        // request, made while pods is the selected kind.
        session->setPendingNameSelection(std::nullopt);
        session->setPendingNameSelection(ClusterSession::PendingNameSelection{pod.name, pod.namespaceName});
    });
    ASSERT_TRUE(runUntil([&] { return window.selectedRowID() == pod.id; }));
    EXPECT_EQ(session->pendingNameSelection(), std::nullopt);
    selection.reset();
    finish(session);
}

TEST_F(WindowSelectionTest, ClicksOpenTheInspectorOnlyForSomethingNewAndAKindChangeClearsAll)
{
    auto session = connectedSession();
    // The window holds the session: it goes before the session is finished.
    auto selection = std::make_unique<WindowSelection>(session, modes);
    auto& window = *selection;
    ASSERT_TRUE(listed(*session, 2));
    const auto objects = dorvane::shell::listedObjects(*session);
    // The second argument separates a plain click (false) from a navigation (true). A click opens
    // the inspector when the row changes; a navigation opens it even for the row already selected.
    onMain([&] { window.selectRow(objects[0].id, false); });
    EXPECT_TRUE(window.inspectorPresented());
    onMain([&] { window.setInspectorPresented(false); });
    onMain([&] { window.selectRow(objects[0].id, false); });
    EXPECT_FALSE(window.inspectorPresented()) << "the same row does not reopen a closed inspector";
    onMain([&] { window.selectRow(objects[0].id, true); });
    EXPECT_TRUE(window.inspectorPresented()) << "a navigation reveals it";

    // The row selected above is a pod, so it means nothing under services: the selection, the
    // inspector and its content all have to go.
    onMain([&] { window.showKind(*session->kind("services")); });
    EXPECT_EQ(window.selectedRowID(), std::nullopt);
    EXPECT_FALSE(window.inspectorPresented());
    EXPECT_FALSE(window.hasInspectorContent());
    selection.reset();
    finish(session);
}

TEST_F(WindowSelectionTest, TheSelectedObjectIsTheListedVersionAndFollowsEachPublication)
{
    auto session = connectedSession();
    // The window holds the session: it goes before the session is finished.
    auto selection = std::make_unique<WindowSelection>(session, modes);
    auto& window = *selection;
    ASSERT_TRUE(listed(*session, 3));
    // Looks the row up afresh on each call and gives an empty Row when the id is not listed. It
    // needs a session that already has a watcher, which the wait for three objects comes before.
    const auto listedRow = [&](const std::string& id) {
        dorvane::watch::Row found;
        for (const auto& row : session->resourceWatcher()->rows())
            if (row->id == id)
                found = row;
        return found;
    };
    const auto target = dorvane::shell::listedObjects(*session).front();
    onMain([&] { window.selectRow(target.id, false); });
    ASSERT_TRUE(window.selectedObject());
    // Kept as the version from before the change, so that the wait below can tell when the list
    // has moved on.
    const dorvane::watch::Row first = window.selectedObject()->row;
    EXPECT_EQ(first, listedRow(target.id)) << "the row the list holds, not a copy";

    ASSERT_TRUE(server.modify({{"", "pods"}, "default", target.name},
                              [](boost::json::object& o) { o["status"] = boost::json::object{{"phase", "Failed"}}; }));
    // Waits on the list and not on the window. Once the list holds a new row, the selection must
    // give that same row without being selected again.
    ASSERT_TRUE(runUntil([&] { return listedRow(target.id) != first; }));
    ASSERT_TRUE(window.selectedObject());
    EXPECT_EQ(window.selectedObject()->row, listedRow(target.id)) << "the version published last";
    selection.reset();
    finish(session);
}

TEST_F(WindowSelectionTest, ASelectedPodThatTheListLosesStaysSelectedAndSaysWhy)
{
    using dorvane::shell::PodSelectionStatus;
    auto session = connectedSession();
    // The window holds the session: it goes before the session is finished.
    auto selection = std::make_unique<WindowSelection>(session, modes);
    auto& window = *selection;
    ASSERT_TRUE(listed(*session, 3));
    // The list can be filled before the watcher reports that it is watching. The deletion further
    // down has to arrive as a change to a running watch, and a session without a watcher yet just
    // keeps the wait going.
    ASSERT_TRUE(runUntil([&] {
        return session->resourceWatcher() &&
               session->resourceWatcher()->state().kind() == dorvane::watch::ResourceWatcher::State::Case::watching;
    }));
    onMain([&] { window.selectRow("not-listed", false); });
    EXPECT_EQ(window.selectedRowID(), std::nullopt) << "a pod is selected only as listed";

    const auto pod = dorvane::shell::listedObjects(*session).front();
    onMain([&] { window.selectRow(pod.id, false); });
    EXPECT_EQ(window.podSelectionStatus(), PodSelectionStatus::visible);
    EXPECT_TRUE(window.inspectorPresented());

    // Hidden by the filter: no inspector content, but the wish to see it stays.
    onMain([&] { window.setPodFilter("xyz"); });
    EXPECT_EQ(window.podSelectionStatus(), PodSelectionStatus::hiddenByFilter);
    EXPECT_FALSE(window.hasInspectorContent());
    onMain([&] { window.setPodFilter(""); });
    EXPECT_TRUE(window.inspectorPresented()) << "clearing the filter brings the inspector back";

    // Deleted, then recreated under the same name: another pod, so the selection is not shown.
    server.remove({{"", "pods"}, "default", pod.name});
    // Being deleted gives another status than being filtered out, although neither leaves content
    // for the inspector. The selected id is kept in both cases.
    ASSERT_TRUE(runUntil([&] { return window.podSelectionStatus() == PodSelectionStatus::notInResults; }));
    EXPECT_EQ(window.selectedRowID(), pod.id);
    EXPECT_FALSE(window.hasInspectorContent());
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + pod.name +
                                   R"(","namespace":"default"},"spec":{"containers":[{"name":"app","image":"nginx"}]}})")
                    .as_object());
    // The deletion left two pods, so a count of three means the recreated one has arrived and the
    // checks after it are not made too early.
    ASSERT_TRUE(listed(*session, 3));
    EXPECT_EQ(window.podSelectionStatus(), PodSelectionStatus::notInResults);
    EXPECT_EQ(window.selectedRowID(), pod.id) << "the new pod is not selected";

    // An explicit clear is what finally drops the id that the deletion had left in place.
    onMain([&] { window.clearSelection(); });
    EXPECT_EQ(window.podSelectionStatus(), PodSelectionStatus::none);
    EXPECT_EQ(window.selectedPod(), std::nullopt);
    EXPECT_FALSE(window.inspectorPresented());
    selection.reset();
    finish(session);
}

TEST_F(WindowSelectionTest, ModesAreRefusedWhileNotConnectedAndEndWithTheConnection)
{
    // Both modes are installed, so the refusals below come from the state of the cluster and not
    // from a mode the registry lacks.
    modes.install(WindowMode::helm);
    modes.install(WindowMode::topology);
    server.writeKubeconfig(kubeconfig);
    auto session = newSession();
    // The window holds the session: it goes before the session is finished.
    auto selection = std::make_unique<WindowSelection>(session, modes);
    auto& window = *selection;
    onMain([&] { window.selectMode(WindowMode::helm); });
    EXPECT_EQ(window.activeMode(), std::nullopt) << "not connected";
    load(*session, std::string("admin"));
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    onMain([&] { window.selectMode(WindowMode::topology); });
    EXPECT_EQ(window.activeMode(), std::nullopt) << "topology needs the Cluster API kind";
    onMain([&] { window.selectMode(WindowMode::helm); });
    EXPECT_EQ(window.activeMode(), WindowMode::helm);

    // The reload has to connect anew and cannot, which takes the phase away from connected. The
    // wait accepts whatever other phase comes first, so the mode must already have ended by then.
    server.refuseConnections(true);
    onMain([&] { session->reload(); });
    ASSERT_TRUE(runUntil([&] { return session->phase().kind() != ClusterSession::ConnectionPhase::Case::connected; }));
    EXPECT_EQ(window.activeMode(), std::nullopt) << "losing the connection ends the mode";
    // Lifted before the teardown, so the session is finished while the server accepts connections
    // again.
    server.refuseConnections(false);
    selection.reset();
    finish(session);
}

} // namespace
