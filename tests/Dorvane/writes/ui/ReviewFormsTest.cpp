// The taint editor and the delete form, driven as a user drives them, against the test API server.
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/writes/ui/ActionButton.h"
#include "Dorvane/writes/ui/DeleteObjectButton.h"
#include "Dorvane/writes/ui/DeleteObjectForm.h"
#include "Dorvane/writes/ui/NodeActions.h"
#include "Dorvane/writes/ui/TaintEditorForm.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/writes/ui/WriteControlsTestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <boost/json.hpp>

namespace dorvane::writes::ui {
namespace {

using test::findByAccessibleName;
using test::waitUntil;
using testing::deployments;
using testing::json;
using testing::pushButton;
using testing::shownTexts;

// Each test has a node with a single taint and a deployment with no dependents. Controls are added
// to `window` through `layout`, opened by clicks, and judged by the texts they show as well as by
// what the server has stored or received.
class ReviewFormsTest : public testing::WriteControlsBench {
protected:
    void SetUp() override
    {
        server.seed(json(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})"));
        // The one taint, dedicated=gpu:NoSchedule, is the starting row of the editor in all the
        // taint tests.
        server.seed(json(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1"},
            "spec":{"taints":[{"key":"dedicated","value":"gpu","effect":"NoSchedule"}]}})"));
        server.seed(json(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop"},
            "spec":{"replicas":2,"selector":{"matchLabels":{"app":"web"}},
                    "template":{"metadata":{"labels":{"app":"web"}},"spec":{"containers":[{"name":"c","image":"nginx"}]}}}})"));
        // The objects are seeded before the session connects, so they are there from its first
        // request on.
        connect();
        window.resize(560, 80);
        layout = new QVBoxLayout(&window);
        window.show();
    }


    // Adds ReplicaSets web-0, web-1 and so on that name the deployment as their controller.
    // `ownerUID` has to be the UID the server gave the deployment, so callers read it from there
    // first. It is left out of SetUp because some tests need a deployment without dependents.
    void seedReplicaSets(const std::string& ownerUID, int count)
    {
        for (int i = 0; i < count; ++i)
            server.seed(boost::json::object{
                {"apiVersion", "apps/v1"},
                {"kind", "ReplicaSet"},
                {"metadata", {{"name", "web-" + std::to_string(i)}, {"namespace", "shop"},
                              {"ownerReferences", boost::json::array{{{"apiVersion", "apps/v1"}, {"kind", "Deployment"},
                                                                      {"name", "web"}, {"uid", ownerUID},
                                                                      {"controller", true}}}}}},
                {"spec", {{"replicas", 0}, {"selector", {{"matchLabels", {{"app", "web"}}}}},
                          {"template", {{"metadata", {{"labels", {{"app", "web"}}}}},
                                        {"spec", {{"containers", boost::json::array{{{"name", "c"}, {"image", "nginx"}}}}}}}}}}});
    }

    // The widgets shown in `popover` that run past its edges, once the layout has settled.
    static std::vector<std::string> cutOff(QWidget* popover)
    {
        pump(50);
        return test::widgetsPastEdges(popover);
    }

    QWidget window;
    QVBoxLayout* layout = nullptr;
};

TEST_F(ReviewFormsTest, TaintEditorAddsANoExecuteTaintAndSavesTheWholeList)
{
    // The UID is read from the server, and the taints passed along are the same as those seeded on
    // the node.
    auto* actions = new NodeActions(session, "worker-1", uidOf("", "nodes", "", "worker-1"), false,
                                    {{"dedicated", "gpu", "NoSchedule", std::nullopt}});
    layout->addWidget(actions);
    QTest::mouseClick(findByAccessibleName<ActionButton>(actions, "Edit taints"), Qt::LeftButton);
    components::ui::Popover* popover = actions->taintPopover();
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));
    // The cast gives null if the popover holds something else, so it is checked before the form is
    // used.
    auto* form = qobject_cast<TaintEditorForm*>(popover->content());
    ASSERT_TRUE(form);
    // A resource version is present only after the node has been loaded. The rows and the version
    // to save against come from that load, so edits have to wait for it.
    ASSERT_TRUE(waitUntil([&] { return form->editor().resourceVersion().has_value(); }));
    EXPECT_TRUE(shownTexts(form).contains("No changes yet"));
    EXPECT_FALSE(pushButton(form, "Save")->isEnabled());

    QTest::mouseClick(findByAccessibleName<QAbstractButton>(form, "Add taint"), Qt::LeftButton);
    auto* key = findByAccessibleName<QLineEdit>(form, "New taint key");
    ASSERT_TRUE(key);
    QTest::keyClicks(key, "spot");
    // The visible boxes are the effect of the seeded taint and that of the added row, hence 2.
    // Hidden ones are filtered out, and the added row is expected to come last.
    QList<QComboBox*> effects;
    for (auto* effect : form->findChildren<QComboBox*>())
        if (effect->isVisibleTo(form))
            effects << effect;
    ASSERT_EQ(effects.size(), 2);
    effects.back()->setCurrentText("NoExecute");
    EXPECT_TRUE(shownTexts(form).contains("A NoExecute taint evicts running pods that don't tolerate it: spot."));
    // The command names just the new taint, and with no value it is written as key:effect without
    // an equals sign.
    EXPECT_TRUE(shownTexts(form).contains("kubectl taint nodes worker-1 spot:NoExecute"));
    EXPECT_TRUE(pushButton(form, "Save")->isEnabled());
    EXPECT_EQ(cutOff(popover), std::vector<std::string>{});
    test::saveScreenshot(popover, QStringLiteral("writes"), QStringLiteral("taint-editor-noexecute"));

    QTest::mouseClick(pushButton(form, "Save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !popover->isVisible(); }));
    // The seeded taint is still in the list, because a save writes all the rows and not only the
    // added one. The value that was left empty is stored as absent.
    EXPECT_EQ(MutationService::nodeTaints(client::JSONValue::fromJSON(stored("", "nodes", "", "worker-1"))),
              (std::vector<MutationService::NodeTaint>{{"dedicated", "gpu", "NoSchedule", std::nullopt},
                                                       {"spot", std::nullopt, "NoExecute", std::nullopt}}));
}

TEST_F(ReviewFormsTest, TaintEditorRefusesToOverwriteAChangedNodeUntilReloaded)
{
    // No taints are passed in, yet a Remove button is found below: the rows come from the node the
    // form loads.
    auto* actions = new NodeActions(session, "worker-1", uidOf("", "nodes", "", "worker-1"), false, {});
    layout->addWidget(actions);
    QTest::mouseClick(findByAccessibleName<ActionButton>(actions, "Edit taints"), Qt::LeftButton);
    auto* form = qobject_cast<TaintEditorForm*>(actions->taintPopover()->content());
    ASSERT_TRUE(form);
    // The form must hold its version before the node is modified. Otherwise it would load the
    // newer one and there would be no conflict.
    ASSERT_TRUE(waitUntil([&] { return form->editor().resourceVersion().has_value(); }));
    // Someone else changes the node meanwhile.
    server.modify({{"", "nodes"}, "", "worker-1"}, [](boost::json::object& node) {
        // Only a label changes. The taints are the same, but the node's version moves on, and that
        // alone must make the save fail.
        node["metadata"].as_object()["labels"] = boost::json::object{{"changed", "yes"}};
    });
    QTest::mouseClick(findByAccessibleName<QAbstractButton>(form, "Remove"), Qt::LeftButton);
    QTest::mouseClick(pushButton(form, "Save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shownTexts(form).contains("Save failed: The node changed. Your edits were not saved."); }));
    // Save stays disabled after the conflict, so repeating it can't get past the check; reloading
    // is the way on.
    EXPECT_FALSE(pushButton(form, "Save")->isEnabled());
    EXPECT_EQ(cutOff(actions->taintPopover()), std::vector<std::string>{});
    test::saveScreenshot(actions->taintPopover(), QStringLiteral("writes"), QStringLiteral("taint-editor-conflict"));
    // The refused save changed nothing: the taint that was removed in the form is still on the
    // server.
    EXPECT_EQ(stored("", "nodes", "", "worker-1").at_pointer("/spec/taints").as_array().size(), 1u);

    // Reloading clears the failure and drops the pending edit, which is why Remove is pressed a
    // second time before saving.
    QTest::mouseClick(pushButton(form, "Reload taints"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return form->editor().outcome().kind() == WriteOutcome::Kind::idle; }));
    QTest::mouseClick(findByAccessibleName<QAbstractButton>(form, "Remove"), Qt::LeftButton);
    QTest::mouseClick(pushButton(form, "Save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !actions->taintPopover()->isVisible(); }));
    boost::system::error_code ignored;
    // The lookup with an error code returns null for an absent path instead of throwing. An
    // absent, a null and an empty list all count as no taints.
    const auto* taints = stored("", "nodes", "", "worker-1").find_pointer("/spec/taints", ignored);
    EXPECT_TRUE(!taints || taints->is_null() || taints->as_array().empty());
}

TEST_F(ReviewFormsTest, TaintSaveWithWarningsTakesTheSavedListAsTheNewBaseline)
{
    // Limited to PATCH, so loading the node with GET stays as usual. Only warnings are set and no
    // error status, and the save itself goes through.
    kubetest::Fault fault;
    fault.method = "PATCH";
    fault.warnings = {"taint key is unusual"};
    server.setFault("/api/v1/nodes/worker-1", fault);
    auto* actions = new NodeActions(session, "worker-1", uidOf("", "nodes", "", "worker-1"), false, {});
    layout->addWidget(actions);
    QTest::mouseClick(findByAccessibleName<ActionButton>(actions, "Edit taints"), Qt::LeftButton);
    auto* form = qobject_cast<TaintEditorForm*>(actions->taintPopover()->content());
    ASSERT_TRUE(waitUntil([&] { return form->editor().resourceVersion().has_value(); }));
    auto* value = findByAccessibleName<QLineEdit>(form, "Taint value");
    value->clear();
    QTest::keyClicks(value, "infra");
    QTest::mouseClick(pushButton(form, "Save"), Qt::LeftButton);
    // Without warnings the popover closes on saving. Here it stays open so that they can be read,
    // which makes it matter what the form now compares against.
    ASSERT_TRUE(waitUntil([&] { return shownTexts(form).contains("taint key is unusual"); }));
    // The editor needs the node's version again after the save; only then can its changes and the
    // next save be judged.
    ASSERT_TRUE(waitUntil([&] { return form->editor().resourceVersion().has_value(); }));
    EXPECT_TRUE(actions->taintPopover()->isVisible());
    // The value was edited from gpu to infra. If gpu were still the baseline, the editor would
    // report a change that is already saved.
    EXPECT_FALSE(form->editor().hasChanges());
    EXPECT_TRUE(shownTexts(form).contains("No changes yet"));
    EXPECT_EQ(cutOff(actions->taintPopover()), std::vector<std::string>{});
    test::saveScreenshot(actions->taintPopover(), QStringLiteral("writes"), QStringLiteral("taint-editor-warnings"));

    // A further edit saves at the version the save produced, not as a conflict.
    value = findByAccessibleName<QLineEdit>(form, "Taint value");
    value->clear();
    QTest::keyClicks(value, "batch");
    QTest::mouseClick(pushButton(form, "Save"), Qt::LeftButton);
    // Waits on the stored value and not on the popover closing, as this save can bring warnings as
    // well.
    ASSERT_TRUE(waitUntil([&] {
        return stored("", "nodes", "", "worker-1").at_pointer("/spec/taints/0/value") == "batch";
    }));
    EXPECT_FALSE(shownTexts(form).contains("The node changed"));
}

// Under the guarded level, which is in force unless a test changes it, Delete opens up in stages:
// disabled while the scan runs, still disabled once dependents are found, and enabled only while
// the typed text matches the name.
TEST_F(ReviewFormsTest, GuardedDeleteWithDependentsWantsTheTypedName)
{
    const std::string uid = uidOf("apps", "deployments", "shop", "web");
    seedReplicaSets(uid, 2);
    auto* button = new DeleteObjectButton(session, deployments, "shop", "web", uid);
    layout->addWidget(button);
    EXPECT_EQ(button->button()->toolTip(), "Delete this deployment");
    QTest::mouseClick(button->button(), Qt::LeftButton);
    auto* form = qobject_cast<DeleteObjectForm*>(button->popover()->content());
    ASSERT_TRUE(form);
    auto* remove = pushButton(form, "Delete");
    // No scan result is in yet. That counts as unknown dependents, so the name is already
    // required.
    EXPECT_FALSE(remove->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return shownTexts(form).contains("2 dependent objects will be deleted:"); }));
    EXPECT_TRUE(shownTexts(form).contains("2 ReplicaSet"));
    EXPECT_TRUE(shownTexts(form).contains("Their own children cascade too."));
    EXPECT_TRUE(shownTexts(form).contains("Dependents exist or are unknown. Type its name to confirm."));
    EXPECT_FALSE(remove->isEnabled());
    auto* typed = findByAccessibleName<QLineEdit>(form, "Typed name");
    // The trailing space makes this a mismatch; the Backspace that follows leaves exactly "web"
    // and enables the button.
    QTest::keyClicks(typed, "web ");
    EXPECT_FALSE(remove->isEnabled());
    QTest::keyClick(typed, Qt::Key_Backspace);
    EXPECT_TRUE(remove->isEnabled());
    // Changing the policy rewords the summary and the command at once. The note about children
    // goes away, since orphaned dependents are not deleted.
    findByAccessibleName<QAbstractButton>(form, "Orphan")->click();
    EXPECT_TRUE(shownTexts(form).contains("2 dependent objects will be orphaned:"));
    EXPECT_FALSE(shownTexts(form).contains("Their own children cascade too."));
    EXPECT_TRUE(shownTexts(form).contains("kubectl delete deployment/web -n shop --cascade=orphan"));
    // Goes back to the first policy, which is the one the request body is compared with at the
    // end.
    findByAccessibleName<QAbstractButton>(form, "Background")->click();
    EXPECT_EQ(cutOff(button->popover()), std::vector<std::string>{});
    test::saveScreenshot(button->popover(), QStringLiteral("writes"), QStringLiteral("delete-dependents"));

    // Cleared just before the click, so that the DELETE found in the log is the one this click
    // sent.
    server.clearRequests();
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !button->popover()->isVisible(); }));
    EXPECT_FALSE(server.object({{"apps", "deployments"}, "shop", "web"}).has_value());
    const auto requests = server.requests();
    const auto sent = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "DELETE"; });
    ASSERT_NE(sent, requests.end());
    // Both sides are parsed, so the order of the members doesn't matter. The UID precondition ties
    // the deletion to the object that was shown, and no grace period is sent because it was not
    // overridden.
    EXPECT_EQ(boost::json::parse(sent->body),
              boost::json::parse(R"({"propagationPolicy":"Background","preconditions":{"uid":")" + uid + R"("}})"));
}

// Return must do what a click on Delete does, including nothing at all while the button is
// disabled.
TEST_F(ReviewFormsTest, DeleteFormTakesReturnOnceTheNameIsTypedAndEscapeCloses)
{
    const std::string uid = uidOf("apps", "deployments", "shop", "web");
    seedReplicaSets(uid, 2);
    auto* button = new DeleteObjectButton(session, deployments, "shop", "web", uid);
    layout->addWidget(button);
    QTest::mouseClick(button->button(), Qt::LeftButton);
    auto* form = qobject_cast<DeleteObjectForm*>(button->popover()->content());
    ASSERT_TRUE(form);
    ASSERT_TRUE(waitUntil([&] { return shownTexts(form).contains("2 dependent objects will be deleted:"); }));
    auto* typed = findByAccessibleName<QLineEdit>(form, "Typed name");
    // Escape is sent to the text field, where the focus would be, and still has to close the
    // popover around it.
    QTest::keyClick(typed, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !button->popover()->isVisible(); }));

    QTest::mouseClick(button->button(), Qt::LeftButton);
    // The form, its scan text and its field are all fetched again after reopening, and nothing is
    // carried over from the first opening.
    form = qobject_cast<DeleteObjectForm*>(button->popover()->content());
    ASSERT_TRUE(waitUntil([&] { return shownTexts(form).contains("2 dependent objects will be deleted:"); }));
    typed = findByAccessibleName<QLineEdit>(form, "Typed name");
    // Emptied before the first Return, so the count at the end covers both key presses.
    server.clearRequests();
    QTest::keyClick(typed, Qt::Key_Return); // nothing typed yet: Delete is disabled
    pump(50);
    EXPECT_TRUE(button->popover()->isVisible());
    QTest::keyClicks(typed, "web");
    EXPECT_EQ(cutOff(button->popover()), std::vector<std::string>{}) << "the typed name leaves the form whole";
    test::saveScreenshot(button->popover(), QStringLiteral("writes"), QStringLiteral("delete-typed-name"));
    QTest::keyClick(typed, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !button->popover()->isVisible(); }));
    EXPECT_FALSE(server.object({{"apps", "deployments"}, "shop", "web"}).has_value());
    const auto requests = server.requests();
    // Exactly one: the Return with nothing typed sent no request, and the second one did not send
    // two.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "DELETE"; }), 1);
}

TEST_F(ReviewFormsTest, TaintEditorSavesOnReturnAndEscapeClosesWithoutSaving)
{
    auto* actions = new NodeActions(session, "worker-1", uidOf("", "nodes", "", "worker-1"), false, {});
    layout->addWidget(actions);
    // Opens the editor and waits until the node is loaded. It returns the form, so it can only use
    // EXPECT, and it tests the pointer first so that the wait isn't run on a null form; callers
    // assert on the result.
    auto open = [&] {
        QTest::mouseClick(findByAccessibleName<ActionButton>(actions, "Edit taints"), Qt::LeftButton);
        auto* form = qobject_cast<TaintEditorForm*>(actions->taintPopover()->content());
        EXPECT_TRUE(form && waitUntil([&] { return form->editor().resourceVersion().has_value(); }));
        return form;
    };
    auto* form = open();
    ASSERT_TRUE(form);
    auto* value = findByAccessibleName<QLineEdit>(form, "Taint value");
    value->clear();
    QTest::keyClicks(value, "infra");
    QTest::keyClick(value, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !actions->taintPopover()->isVisible(); }));
    // The edit to infra was dropped with the popover, and the server still has the seeded value.
    EXPECT_EQ(stored("", "nodes", "", "worker-1").at_pointer("/spec/taints/0/value"), "gpu");

    form = open();
    ASSERT_TRUE(form);
    value = findByAccessibleName<QLineEdit>(form, "Taint value");
    // The field is cleared before typing. Without this the new text would be added to the value
    // already there.
    value->clear();
    QTest::keyClicks(value, "infra");
    EXPECT_EQ(cutOff(actions->taintPopover()), std::vector<std::string>{}) << "typing leaves the form whole";
    QTest::keyClick(value, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !actions->taintPopover()->isVisible(); }));
    EXPECT_EQ(stored("", "nodes", "", "worker-1").at_pointer("/spec/taints/0/value"), "infra");
}

// The new deployment has the same name and namespace as the one shown, so only the UID tells them
// apart. The delete must fail and leave the new object alone.
TEST_F(ReviewFormsTest, DeleteOfAnObjectReplacedSinceItWasShownFailsWithTheServersConflict)
{
    // Read before the object is replaced, so the button keeps the UID of the first deployment.
    const std::string uid = uidOf("apps", "deployments", "shop", "web");
    auto* button = new DeleteObjectButton(session, deployments, "shop", "web", uid);
    layout->addWidget(button);
    QTest::mouseClick(button->button(), Qt::LeftButton);
    auto* form = qobject_cast<DeleteObjectForm*>(button->popover()->content());
    // The scan has to finish with nothing found, as that is what enables Delete here without a
    // typed name.
    ASSERT_TRUE(waitUntil([&] { return shownTexts(form).contains("No direct dependents found among checked kinds."); }));
    auto* remove = pushButton(form, "Delete");
    EXPECT_TRUE(remove->isEnabled()); // nothing found: no typed name
    // Removing and seeding again gives an object with another UID, which an update in place would
    // not do.
    server.remove({{"apps", "deployments"}, "shop", "web"});
    server.seed(json(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop"},
        "spec":{"replicas":1,"selector":{"matchLabels":{"app":"web"}},
                "template":{"metadata":{"labels":{"app":"web"}},"spec":{"containers":[{"name":"c","image":"nginx"}]}}}})"));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shownTexts(form).contains("Delete failed: HTTP 409 (conflict): "); }));
    EXPECT_TRUE(shownTexts(form).contains("Precondition failed: UID in precondition"));
    // Delete stays available after the failure, unlike Save after a taint conflict.
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(server.object({{"apps", "deployments"}, "shop", "web"}).has_value());
    test::saveScreenshot(button->popover(), QStringLiteral("writes"), QStringLiteral("delete-conflict"));
}

// Two separate matters: at the relaxed level an Alt-click deletes without a form and reports
// failures in an alert, and an open form goes dead once its connection has been replaced.
TEST_F(ReviewFormsTest, RelaxedAltClickDeletesAtOnceAndAReconnectDisablesAnOpenForm)
{
    // Set before the button is made; the tooltip below already mentions the Alt-click.
    session->setSafetyLevel(SafetyLevel::relaxed);
    const std::string uid = uidOf("apps", "deployments", "shop", "web");
    auto* button = new DeleteObjectButton(session, deployments, "shop", "web", uid);
    layout->addWidget(button);
    EXPECT_EQ(button->button()->toolTip(), "Delete this deployment\nAlt-click deletes immediately");
    QTest::mouseClick(button->button(), Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return !server.object({{"apps", "deployments"}, "shop", "web"}).has_value(); }));
    EXPECT_FALSE(button->popover()->isVisible());
    // An alert could still come a turn of the loop later, so the loop runs a little before its
    // absence is checked.
    pump(50);
    EXPECT_FALSE(button->alert());

    // The deployment is already gone, so the same Alt-click now gets a 404. With no form open to
    // show the error in, it appears in an alert.
    auto* again = new DeleteObjectButton(session, deployments, "shop", "web", uid);
    layout->addWidget(again);
    QTest::mouseClick(again->button(), Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return again->alert() && again->alert()->isVisible(); }));
    EXPECT_EQ(again->alert()->text(), "Delete web");
    EXPECT_TRUE(again->alert()->informativeText().startsWith("Delete failed: HTTP 404: "));

    // A form opened on one connection sends nothing on the next.
    auto* form = new DeleteObjectForm(session, deployments, "shop", "other", "u", [] {});
    layout->addWidget(form);
    ASSERT_TRUE(waitUntil([&] { return form->review().cascade().has_value(); }));
    EXPECT_TRUE(pushButton(form, "Delete")->isEnabled());
    // Reloading the session replaces the connection the form was opened on. The form notices and
    // disables Delete, so a deletion prepared before can't reach whatever the session is connected
    // to next.
    session->reload();
    ASSERT_TRUE(waitUntil([&] { return form->review().connectionChanged(); }));
    EXPECT_FALSE(pushButton(form, "Delete")->isEnabled());
}

TEST_F(ReviewFormsTest, GuardedClusterScopedDeleteAlwaysAsksForTheName)
{
    // Has its own verbs, unlike the kinds used for the pure rules, because here a real button is
    // opened for it.
    const client::ResourceKind nodes{"", "v1", "nodes", "Node", "node", false, {"get", "delete"}, {}, {}};
    auto* button = new DeleteObjectButton(session, nodes, std::nullopt, "worker-1", uidOf("", "nodes", "", "worker-1"));
    layout->addWidget(button);
    QTest::mouseClick(button->button(), Qt::LeftButton);
    auto* form = qobject_cast<DeleteObjectForm*>(button->popover()->content());
    ASSERT_TRUE(form);
    EXPECT_TRUE(shownTexts(form).contains("This is a cluster-scoped object. Type its name to confirm."));
    // There is no namespace to scan, so neither the progress text nor a scan result may appear.
    // The name is asked for because of the scope alone.
    EXPECT_FALSE(shownTexts(form).contains("Checking dependents"));
    EXPECT_FALSE(shownTexts(form).contains("direct dependents"));
    auto* grace = findByAccessibleName<QAbstractButton>(form, "Override grace period");
    ASSERT_TRUE(grace);
    // Ticking the box without entering a number gives a grace period of 0, so the form at once
    // shows the warning about immediate deletion, and the command gets both `--grace-period=0` and
    // `--force`.
    grace->click();
    EXPECT_TRUE(shownTexts(form).contains("0 seconds deletes immediately (force)"));
    EXPECT_TRUE(shownTexts(form).contains("kubectl delete node/worker-1 --grace-period=0 --force"));
    test::saveScreenshot(button->popover(), QStringLiteral("writes"), QStringLiteral("delete-node"));
}

} // namespace
} // namespace dorvane::writes::ui
