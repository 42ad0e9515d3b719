// The node drain driven through its sheet, against the test API server's evictions and budgets.
#include "Dorvane/writes/ui/ActionButton.h"
#include "Dorvane/writes/ui/DrainSheet.h"
#include "Dorvane/writes/ui/NodeActions.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/writes/ui/WriteControlsTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <boost/json.hpp>

namespace dorvane::writes::ui {
namespace {

using test::findByAccessibleName;
using test::waitUntil;
using testing::pushButton;
using testing::shownTexts;

// `extraAnnotations` must be a complete JSON object, as it is parsed by itself. An empty
// `ownerKind` leaves the pod without owner references, which is how the mirror pod is built.
boost::json::object readyPod(const std::string& name, const std::string& ownerKind, const std::string& extraAnnotations = "{}")
{
    auto pod = boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"namespace":"shop","labels":{"app":"web"}},
        "spec":{"nodeName":"worker-1","containers":[{"name":"c","image":"nginx"}]},
        "status":{"phase":"Running","conditions":[{"type":"Ready","status":"True"}]}})").as_object();
    auto& metadata = pod["metadata"].as_object();
    metadata["name"] = name;
    metadata["annotations"] = boost::json::parse(extraAnnotations);
    if (!ownerKind.empty())
        metadata["ownerReferences"] = boost::json::array{{{"apiVersion", "apps/v1"}, {"kind", ownerKind}, {"name", "owner"},
                                                          {"uid", "owner-uid"}, {"controller", true}}};
    // DaemonSet pods get another `app` label so that the budget on app=web neither counts nor
    // protects them.
    if (ownerKind == "DaemonSet")
        metadata["labels"] = boost::json::object{{"app", "agent"}};
    return pod;
}

// Each test starts from one node with four pods: two that a drain evicts, one DaemonSet pod and
// one mirror pod that it skips. A budget covers the two evictable ones, so a drain stalls there
// until a test changes the budget, which gives the tests a stable point for looking at a drain
// under way.
class DrainSheetTest : public testing::WriteControlsBench {
protected:
    void SetUp() override
    {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})").as_object());
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1"},"spec":{}})").as_object());
        server.seed(readyPod("web-0", "ReplicaSet"));
        server.seed(readyPod("web-1", "ReplicaSet"));
        server.seed(readyPod("agent-x", "DaemonSet"));
        server.seed(readyPod("static-etcd", "", R"({"kubernetes.io/config.mirror":"abc"})"));
        // Two ready pods match app=web and two must stay available, so 2 - 2 = 0 evictions are
        // allowed at the start.
        server.seed(boost::json::parse(R"({"apiVersion":"policy/v1","kind":"PodDisruptionBudget",
            "metadata":{"name":"web-budget","namespace":"shop"},
            "spec":{"minAvailable":2,"selector":{"matchLabels":{"app":"web"}}}})").as_object());
        connect();
        auto* layout = new QVBoxLayout(&window);
        // The UID is the one the server stored with the node, so the drain acts on that very
        // object.
        const auto node = server.object({{"", "nodes"}, "", "worker-1"});
        actions = new NodeActions(session, "worker-1", std::string(node->at("metadata").as_object().at("uid").as_string()),
                                  false, {});
        // The factory is called with the node's name and UID when a run is made, so a test that
        // wants other hooks has to replace it before the sheet is opened.
        actions->setDrainRunFactory([](std::string name, std::string uid) {
            return std::make_unique<DrainRun>(std::move(name), std::move(uid), std::chrono::seconds(60),
                                              std::chrono::milliseconds(100));
        });
        layout->addWidget(actions);
        window.resize(520, 80);
        window.show();
    }

    // Returns once the plan is loaded and the Drain button is drawn; clicking sooner would meet a
    // sheet that isn't ready. The checks are EXPECT and not ASSERT because a fatal assertion can't
    // be used in a function that returns a value.
    DrainSheet* openSheet()
    {
        QTest::mouseClick(findByAccessibleName<ActionButton>(actions, QStringLiteral("Drain\u2026")), Qt::LeftButton);
        DrainSheet* sheet = actions->drainSheet();
        EXPECT_TRUE(sheet);
        EXPECT_TRUE(waitUntil([&] { return sheet->run().phase() == DrainRun::Phase::planned; }));
        EXPECT_TRUE(waitUntil([&] { return drawn(sheet, "Drain"); }));
        return sheet;
    }

    // The sheet draws a change of its run a turn of the loop later, and the widgets it adds show a
    // turn after that: true once the visible button titled `button` is there and `text` is shown.
    static bool drawn(DrainSheet* sheet, const QString& button, const QString& text = {})
    {
        // With `text` left out the second condition holds for any content, so only the button is
        // waited for.
        return pushButton(sheet, button) && shownTexts(sheet).contains(text);
    }

    // A node that has no `unschedulable` field counts as not cordoned. The node itself must exist
    // on the server, since the result of the lookup is used directly.
    bool nodeCordoned()
    {
        auto node = server.object({{"", "nodes"}, "", "worker-1"});
        const auto* spec = node->at("spec").as_object().if_contains("unschedulable");
        return spec && spec->is_bool() && spec->as_bool();
    }

    QWidget window;
    NodeActions* actions = nullptr;
};

// Follows one drain through its phases: planned, blocked by an option, planned again, waiting on
// the budget, and complete. The budget is what holds the run in place long enough for the middle
// to be checked.
TEST_F(DrainSheetTest, ADrainWaitsOnThePodDisruptionBudgetUntilItIsRelaxedThenVerifiesTheNode)
{
    DrainSheet* sheet = openSheet();
    // This is a copy of the text at this moment; later checks read the sheet again.
    const QString plan = shownTexts(sheet);
    EXPECT_TRUE(plan.contains("shop/web-0")) << plan.toStdString();
    EXPECT_TRUE(plan.contains("Skip DaemonSet"));
    EXPECT_TRUE(plan.contains("Skip mirror pod"));
    EXPECT_TRUE(plan.contains("kubectl drain worker-1 --ignore-daemonsets"));
    EXPECT_TRUE(plan.contains("Draining cordons worker-1 first, then evicts the pods above."));

    // Options re-classify the loaded plan without asking the server.
    server.clearRequests();
    // Turning the option off moves agent-x from skipped to blocking, which is the one pod counted
    // below. The mirror pod is unaffected by this option.
    findByAccessibleName<QCheckBox>(sheet, "Ignore DaemonSet pods")->click();
    ASSERT_TRUE(waitUntil([&] { return drawn(sheet, "Drain", "DaemonSet blocks drain"); })) << shownTexts(sheet).toStdString();
    EXPECT_TRUE(shownTexts(sheet).contains("1 pod block the drain:"));
    EXPECT_TRUE(shownTexts(sheet).contains("enable \u201cIgnore DaemonSet pods\u201d for 1"));
    EXPECT_FALSE(pushButton(sheet, "Drain")->isEnabled());
    EXPECT_EQ(pushButton(sheet, "Drain")->toolTip(), "Resolve the blocked pods first.");
    test::saveScreenshot(sheet, QStringLiteral("writes"), QStringLiteral("drain-blocked"));
    // The second click puts the option back, and Drain must become enabled again without a reload.
    findByAccessibleName<QCheckBox>(sheet, "Ignore DaemonSet pods")->click();
    ASSERT_TRUE(waitUntil([&] { return drawn(sheet, "Drain") && pushButton(sheet, "Drain")->isEnabled(); }));
    // The grace period field appears only after its box is ticked. It is another option change, so
    // it falls under the same check that no plan request goes out.
    findByAccessibleName<QCheckBox>(sheet, "Override grace period")->click();
    ASSERT_TRUE(waitUntil([&] {
        auto* grace = findByAccessibleName<QSpinBox>(sheet, "Grace period");
        return grace && grace->isVisibleTo(sheet) && drawn(sheet, "Drain");
    }));
    // The session's own tables and watches may still ask meanwhile; the plan asks nothing of the
    // node or its pods.
    for (const auto& request : server.requests()) {
        // A new plan would show up either as a pod listing with this field selector or as a read
        // of the node, so both are looked for.
        const auto selector = request.query.find("fieldSelector");
        EXPECT_FALSE(selector != request.query.end() && selector->second.find("spec.nodeName") != std::string::npos)
            << request.path << "?" << request.rawQuery;
        EXPECT_EQ(request.path.find("/nodes/worker-1"), std::string::npos) << request.path;
    }
    EXPECT_EQ(sheet->width(), 540);
    test::saveScreenshot(sheet, QStringLiteral("writes"), QStringLiteral("drain-plan"));

    QTest::mouseClick(pushButton(sheet, "Drain"), Qt::LeftButton);
    // Only web-0 and web-1 are up for eviction, and the budget lets neither go. If the wait fails,
    // the phase and the plan error are printed to show where the run stopped.
    ASSERT_TRUE(waitUntil([&] { return sheet->run().waitingOnPDBCount() == 1; }, 10000))
        << int(sheet->run().phase()) << " " << sheet->run().planError().value_or("");
    EXPECT_TRUE(waitUntil([&] { return drawn(sheet, "Stop", "waiting on PodDisruptionBudget"); }))
        << shownTexts(sheet).toStdString();
    // The cordon is already in place while the first eviction still waits, as the plan text
    // promised.
    EXPECT_TRUE(nodeCordoned());
    EXPECT_EQ(sheet->width(), 540);
    test::saveScreenshot(sheet, QStringLiteral("writes"), QStringLiteral("drain-waiting-on-budget"));

    // With the budget gone nothing holds the evictions back, and the run must go on by itself; no
    // button is pressed.
    server.remove({{"policy", "poddisruptionbudgets"}, "shop", "web-budget"});
    ASSERT_TRUE(waitUntil([&] { return sheet->run().phase() == DrainRun::Phase::complete; }));
    ASSERT_TRUE(waitUntil([&] { return drawn(sheet, "Close"); }));
    EXPECT_TRUE(findByAccessibleName(sheet, "Drain verified complete. worker-1 remains cordoned."));
    // The two evicted web pods are counted; the skipped agent-x and the mirror pod are not.
    EXPECT_EQ(sheet->run().goneCount(), 2);
    // Completing the drain doesn't make the node schedulable again, so the cordon is checked a
    // second time.
    EXPECT_TRUE(nodeCordoned());
    EXPECT_FALSE(server.object({{"", "pods"}, "shop", "web-0"}).has_value());
    EXPECT_TRUE(server.object({{"", "pods"}, "shop", "agent-x"}).has_value());
    test::saveScreenshot(sheet, QStringLiteral("writes"), QStringLiteral("drain-complete"));
    pushButton(sheet, "Close")->click();
    ASSERT_TRUE(waitUntil([&] { return !actions->drainSheet(); }));
}

TEST_F(DrainSheetTest, ClosingTheSheetMidDrainStopsItAndLeavesTheNodeCordoned)
{
    DrainSheet* sheet = openSheet();
    // Becomes null when the sheet is destroyed. After that `sheet` dangles, so the rest of the
    // test looks only at the server.
    QPointer<DrainSheet> guard = sheet;
    QTest::mouseClick(pushButton(sheet, "Drain"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->run().waitingOnPDBCount() == 1; }));
    sheet->close();
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    // Cleared after the sheet is gone, so an eviction seen after the pumping could only come from
    // a run that outlived it.
    server.clearRequests();
    pump(400);
    for (const auto& request : server.requests())
        EXPECT_EQ(request.path.find("/eviction"), std::string::npos) << request.path;
    EXPECT_TRUE(nodeCordoned());
    // The untouched budget demands two available pods, and the check asks that at least one of
    // them is still there.
    EXPECT_TRUE(server.object({{"", "pods"}, "shop", "web-1"}).has_value() ||
                server.object({{"", "pods"}, "shop", "web-0"}).has_value());
}

// A Stop that comes before the run's task has had its first turn of the loop.
TEST_F(DrainSheetTest, AStopInTheTurnOfTheStartStillEndsTheRun)
{
    DrainSheet* sheet = openSheet();
    QTest::mouseClick(pushButton(sheet, "Drain"), Qt::LeftButton);
    // Called on the run directly, because the loop hasn't turned since the click and the Stop
    // button isn't drawn yet.
    sheet->run().cancel();
    ASSERT_TRUE(waitUntil([&] { return sheet->run().phase() == DrainRun::Phase::cancelled; }));
    EXPECT_FALSE(sheet->run().isExecuting());
    EXPECT_TRUE(waitUntil([&] { return drawn(sheet, "Close"); }));
}

// Covers two things about a sheet that is draining: Escape must not close it or stop the run, and
// progress must update the widgets in place. Rebuilding them would take the keyboard focus from
// Stop and could lose a click.
TEST_F(DrainSheetTest, EscapeDoesNotStopADrainWhoseStepsDrawInPlace)
{
    DrainSheet* sheet = openSheet();
    QTest::mouseClick(pushButton(sheet, "Drain"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->run().waitingOnPDBCount() > 0 && drawn(sheet, "Stop"); }));
    // `stop` and `line` turn null if their widgets are destroyed, which is how a rebuilt sheet is
    // detected further down.
    QPointer<QPushButton> stop = pushButton(sheet, "Stop");
    QPointer<QWidget> line;
    // Either pod may be the one that waits first, so the line is looked up under both names and
    // the first hit is kept.
    ASSERT_TRUE(waitUntil([&] {
        for (const char* pod : {"web-0", "web-1"})
            if (!line)
                line = findByAccessibleName(sheet, QString::fromLatin1(pod) + " waiting on PodDisruptionBudget");
        return !line.isNull();
    }));
    stop->setFocus();

    QTest::keyClick(stop, Qt::Key_Escape);
    // Gives a close or a cancel that was only queued by the key time to take effect before the
    // sheet is checked.
    pump(300);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->run().phase(), DrainRun::Phase::draining);

    // The budget lets one pod go: a step of the run, drawn into the same widgets.
    server.modify({{"policy", "poddisruptionbudgets"}, "shop", "web-budget"},
                  [](boost::json::object& budget) { budget["spec"].as_object()["minAvailable"] = 1; });
    // With two pods ready and one required, 2 - 1 = 1 eviction is allowed. Once it has happened 1
    // - 1 = 0 remain, so the other pod keeps waiting and the phase below is still draining.
    ASSERT_TRUE(waitUntil([&] { return findByAccessibleName(sheet, "1 gone"); }, 10000)) << shownTexts(sheet).toStdString();
    EXPECT_EQ(sheet->run().phase(), DrainRun::Phase::draining);
    // Both widgets have lived through the step, and Stop still holds the focus it was given
    // earlier.
    EXPECT_TRUE(stop);
    EXPECT_TRUE(line);
    EXPECT_EQ(sheet->focusWidget(), stop.data());
    test::saveScreenshot(sheet, QStringLiteral("writes"), QStringLiteral("drain-one-gone"));

    // Uses the button found before the step, so it must also still be connected to the run.
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->run().phase() == DrainRun::Phase::cancelled; }));
    EXPECT_TRUE(waitUntil([&] { return drawn(sheet, "Close"); }));
    EXPECT_TRUE(nodeCordoned());
}

// The plan the user agreed to doesn't contain the new pod. The run has to notice this after
// cordoning and before evicting, end as incomplete, and leave it to the user to load a new plan.
TEST_F(DrainSheetTest, APodAddedAfterCordonStopsTheDrainBeforeAnyEviction)
{
    // Has to be set before `openSheet`, which is where the run gets made.
    actions->setDrainRunFactory([this](std::string name, std::string uid) {
        DrainRun::Hooks hooks;
        // Runs between the cordon and the evictions and adds a pod at that exact point. A
        // coroutine lambda reads its captures from the lambda object, so the object must live
        // until the coroutine ends; here the hooks are moved into the run.
        hooks.afterCordon = [this]() -> boost::asio::awaitable<void> {
            server.seed(readyPod("late-1", "ReplicaSet"));
            co_return;
        };
        return std::make_unique<DrainRun>(std::move(name), std::move(uid), std::chrono::seconds(60),
                                          std::chrono::milliseconds(100), std::move(hooks));
    });
    DrainSheet* sheet = openSheet();
    // Dropping the requests made for the plan leaves only those of the run in the log.
    server.clearRequests();
    QTest::mouseClick(pushButton(sheet, "Drain"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->run().phase() == DrainRun::Phase::incomplete; }));
    EXPECT_EQ(sheet->run().planError(), std::string(DrainRun::podsChangedText));
    for (const auto& request : server.requests())
        EXPECT_EQ(request.path.find("/eviction"), std::string::npos) << request.path;
    // Giving up doesn't undo the cordon, which is also what the closing text tells the user.
    EXPECT_TRUE(nodeCordoned());
    EXPECT_TRUE(waitUntil([&] { return drawn(sheet, "Reload plan"); }));
    EXPECT_TRUE(findByAccessibleName(sheet, "Drain not complete. Reload and review the plan. No automatic uncordon was performed."));
}

} // namespace
} // namespace dorvane::writes::ui
