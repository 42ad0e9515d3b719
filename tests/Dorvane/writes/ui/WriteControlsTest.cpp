// The write controls driven as a user drives them, against the test API server.
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/writes/ui/ActionButton.h"
#include "Dorvane/writes/ui/CronJobActions.h"
#include "Dorvane/writes/ui/NodeActions.h"
#include "Dorvane/writes/ui/RolloutRestartButton.h"
#include "Dorvane/writes/ui/ScaleControl.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/writes/ui/WriteControlsTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <boost/json.hpp>

namespace dorvane::writes::ui {
namespace {

using components::ui::ContentCard;
using test::findByAccessibleName;
using test::waitUntil;
using testing::deployments;
using testing::json;
using testing::shownTexts;

const client::ResourceKind cronJobs{"batch", "v1", "cronjobs", "CronJob", "cronjob", true, {"get", "patch"}, {}, {}};

bool hasPointer(const boost::json::value& value, const char* pointer)
{
    boost::system::error_code error;
    return value.find_pointer(pointer, error) != nullptr;
}

// The value at `pointer`, or null when there is none.
boost::json::value at(const boost::json::value& value, const char* pointer)
{
    boost::system::error_code error;
    const auto* found = value.find_pointer(pointer, error);
    return found ? *found : boost::json::value();
}

QAbstractButton* messageButton(QMessageBox* box, const QString& text)
{
    for (auto* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

class WriteControlsTest : public testing::WriteControlsBench {
protected:
    void SetUp() override
    {
        server.seed(json(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})"));
        server.seed(json(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop"},
            "spec":{"replicas":2,"selector":{"matchLabels":{"app":"web"}},
                    "template":{"metadata":{"labels":{"app":"web"}},"spec":{"containers":[{"name":"c","image":"nginx"}]}}}})"));
        server.seed(json(R"({"apiVersion":"batch/v1","kind":"CronJob","metadata":{"name":"nightly","namespace":"shop"},
            "spec":{"schedule":"0 1 * * *","jobTemplate":{"spec":{"template":{"spec":{"restartPolicy":"Never",
                    "containers":[{"name":"c","image":"busybox"}]}}}}}})"));
        server.seed(json(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1"},"spec":{}})"));
        connect();
        window.resize(560, 10);
        auto* layout = new QVBoxLayout(&window);
        card = new ContentCard(QStringLiteral("Actions"));
        layout->addWidget(card);
        layout->addStretch(1);
        window.show();
    }


    std::size_t writesSent()
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.method != "GET" && request.path.find("/authorization.k8s.io/") == std::string::npos;
        return count;
    }

    void shot(const QString& name)
    {
        window.adjustSize();
        test::saveScreenshot(&window, QStringLiteral("writes"), name);
    }

    QWidget window;
    ContentCard* card = nullptr;
};

TEST_F(WriteControlsTest, ScaleUpAndDownThroughTheScaleSubresource)
{
    auto* control = new ScaleControl(session, deployments, "shop", "web", 2);
    card->addContent(control);
    auto* stepper = findByAccessibleName<QSpinBox>(control, "Replicas");
    ASSERT_TRUE(stepper);
    auto* button = findByAccessibleName<QAbstractButton>(control, "Scale to 2");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(stepper->text(), "2 replicas");

    stepper->setValue(5);
    EXPECT_EQ(button->text(), "Scale to 5");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "kubectl scale deployment/web -n shop --replicas=5");
    shot("scale-chosen");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return at(stored("apps", "deployments", "shop", "web"), "/spec/replicas") == 5; }));
    ASSERT_TRUE(waitUntil([&] { return stepper->isEnabled(); }));
    control->setCurrent(5); // the watch brings the object back
    EXPECT_FALSE(button->isEnabled());

    stepper->setValue(0);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return at(stored("apps", "deployments", "shop", "web"), "/spec/replicas") == 0; }));
    ASSERT_TRUE(waitUntil([&] { return stepper->isEnabled(); }));
    stepper->setValue(-3);
    EXPECT_EQ(stepper->value(), 0);
    stepper->setValue(20000);
    EXPECT_EQ(stepper->value(), ScaleControl::maximumReplicas);

    // An object scaled beyond the stepper by other means shows the stepper's end, and that is no
    // scale-down waiting for one click.
    control->setCurrent(15000);
    EXPECT_EQ(stepper->value(), ScaleControl::maximumReplicas);
    EXPECT_FALSE(button->isEnabled());
    stepper->setValue(9000);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(WriteControlsTest, ScaleFailureShowsTheServerStatusAndTheTargetFollowsTheHostWhenIdle)
{
    auto* control = new ScaleControl(session, deployments, "shop", "gone", 1);
    card->addContent(control);
    auto* stepper = findByAccessibleName<QSpinBox>(control, "Replicas");
    stepper->setValue(4);
    QTest::mouseClick(findByAccessibleName<QAbstractButton>(control, "Scale to 4"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shownTexts(control).contains("Scale failed: HTTP 404: "); }));
    EXPECT_TRUE(shownTexts(control).contains("not found")) << shownTexts(control).toStdString();
    EXPECT_EQ(stepper->value(), 4);
    shot("scale-failed");
    control->setCurrent(7);
    EXPECT_EQ(stepper->value(), 7);
}

TEST_F(WriteControlsTest, RolloutRestartAsksUnlessRelaxedAndAltIsHeld)
{
    auto* control = new RolloutRestartButton(session, deployments, "shop", "web");
    card->addContent(control);
    auto* button = findByAccessibleName<ActionButton>(control, "Restart rollout");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), "kubectl rollout restart deployment/web -n shop");
    server.clearRequests();

    // Guarded: Alt changes nothing; Cancel sends nothing.
    QTest::mouseClick(button, Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return control->confirmation() && control->confirmation()->isVisible(); }));
    QMessageBox* box = control->confirmation();
    EXPECT_EQ(box->text(), "Restart rollout of web?");
    EXPECT_EQ(box->informativeText(), "Context: token\nEvery pod is recreated a batch at a time.\n"
                                      "kubectl rollout restart deployment/web -n shop");
    test::saveScreenshot(box, QStringLiteral("writes"), QStringLiteral("restart-confirmation"));
    messageButton(box, "Cancel")->click();
    pump(50);
    EXPECT_EQ(writesSent(), 0u);

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return control->confirmation() != nullptr; }));
    messageButton(control->confirmation(), "Restart")->click();
    const char* stamp = "/spec/template/metadata/annotations/kubectl.kubernetes.io~1restartedAt";
    ASSERT_TRUE(waitUntil([&] { return hasPointer(stored("apps", "deployments", "shop", "web"), stamp); }));
    EXPECT_EQ(writesSent(), 1u);

    session->setSafetyLevel(SafetyLevel::relaxed);
    EXPECT_EQ(button->toolTip(), "kubectl rollout restart deployment/web -n shop\nAlt-click to restart without confirming");
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
    QTest::mouseClick(button, Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return writesSent() == 2u; }));
    EXPECT_TRUE(!control->confirmation() || !control->confirmation()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
    shot("restart-done");
}

TEST_F(WriteControlsTest, CronJobSuspendResumeAndRunNow)
{
    const auto cronJob = stored("batch", "cronjobs", "shop", "nightly");
    auto* control = new CronJobActions(session, cronJobs, "shop", "nightly", false, boost::json::serialize(cronJob));
    control->setClock([] { return std::int64_t(1700000000); });
    card->addContent(control);
    auto* suspend = findByAccessibleName<ActionButton>(control, "Suspend");
    ASSERT_TRUE(suspend);
    EXPECT_EQ(suspend->toolTip(), "kubectl patch cronjob/nightly -n shop -p '{\"spec\":{\"suspend\":true}}'");
    QTest::mouseClick(suspend, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return at(stored("batch", "cronjobs", "shop", "nightly"), "/spec/suspend") == true; }));
    ASSERT_TRUE(waitUntil([&] { return suspend->isEnabled(); }));
    EXPECT_EQ(suspend->text(), "Suspend"); // until the host passes the new state
    control->setSuspended(true);
    EXPECT_EQ(suspend->text(), "Resume");
    EXPECT_EQ(suspend->symbol(), "play.fill");
    QTest::mouseClick(suspend, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return at(stored("batch", "cronjobs", "shop", "nightly"), "/spec/suspend") == false; }));
    control->setSuspended(false);

    auto* run = findByAccessibleName<ActionButton>(control, "Run now");
    ASSERT_TRUE(waitUntil([&] { return run->isEnabled(); }));
    EXPECT_EQ(run->toolTip(), "Create a Job now from this CronJob's template");
    QTest::mouseClick(run, Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return control->confirmation() && control->confirmation()->isVisible(); }));
    EXPECT_EQ(control->confirmation()->text(), "Run nightly now?");
    EXPECT_EQ(control->confirmation()->informativeText(),
              "Context: token\nCreates Job nightly-manual-1700000000 from the CronJob's template.\n"
              "kubectl create job nightly-manual-1700000000 --from=cronjob/nightly -n shop");
    test::saveScreenshot(control->confirmation(), QStringLiteral("writes"), QStringLiteral("run-now-confirmation"));
    messageButton(control->confirmation(), "Run now")->click();
    ASSERT_TRUE(waitUntil([&] { return server.object({{"batch", "jobs"}, "shop", "nightly-manual-1700000000"}).has_value(); }));
    const auto job = stored("batch", "jobs", "shop", "nightly-manual-1700000000");
    EXPECT_EQ(job.at_pointer("/metadata/ownerReferences/0/uid"), cronJob.at_pointer("/metadata/uid"));
    EXPECT_EQ(job.at_pointer("/metadata/annotations/cronjob.kubernetes.io~1instantiate"), "manual");
    ASSERT_TRUE(waitUntil([&] { return run->isEnabled(); }));

    // Relaxed, Alt held, the same second: the server refuses the second Job of that name.
    session->setSafetyLevel(SafetyLevel::relaxed);
    EXPECT_EQ(run->toolTip(), "Create a Job now from this CronJob's template\nAlt-click to run without confirming");
    QTest::mouseClick(run, Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return shownTexts(control).contains("Run now failed: HTTP 409 (conflict): "); }));
    shot("cronjob-run-conflict");
}

TEST_F(WriteControlsTest, CronJobWarningsAreShownUntilDismissedAndRunNowWaitsForTheObject)
{
    kubetest::Fault fault;
    fault.method = "PATCH";
    fault.warnings = {"spec.suspend is deprecated here", "second warning"};
    server.setFault("/apis/batch/v1/namespaces/shop/cronjobs/nightly", fault);
    auto* control = new CronJobActions(session, cronJobs, "shop", "nightly", false, std::nullopt);
    card->addContent(control);
    EXPECT_FALSE(findByAccessibleName<ActionButton>(control, "Run now")->isEnabled());
    QTest::mouseClick(findByAccessibleName<ActionButton>(control, "Suspend"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shownTexts(control).contains("second warning"); }));
    EXPECT_TRUE(shownTexts(control).contains("The server returned 2 warnings:"));
    shot("cronjob-warnings");
    auto* dismiss = findByAccessibleName<QToolButton>(control, "Dismiss");
    ASSERT_TRUE(dismiss);
    dismiss->click();
    ASSERT_TRUE(waitUntil([&] { return !shownTexts(control).contains("second warning"); }));
}

TEST_F(WriteControlsTest, CordonAndUncordonTestTheNodeUID)
{
    const std::string oldUID = uidOf("", "nodes", "", "worker-1");
    auto* control = new NodeActions(session, "worker-1", oldUID, false, {});
    card->addContent(control);
    auto* cordon = findByAccessibleName<ActionButton>(control, "Cordon");
    ASSERT_TRUE(cordon);
    EXPECT_EQ(cordon->symbol(), "nosign");
    EXPECT_EQ(cordon->toolTip(), "# Example only: lacks the app's reviewed UID guard\nkubectl cordon worker-1");
    QTest::mouseClick(cordon, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return at(stored("", "nodes", "", "worker-1"), "/spec/unschedulable") == true; }));
    ASSERT_TRUE(waitUntil([&] { return cordon->isEnabled(); }));
    control->setNode(uidOf("", "nodes", "", "worker-1"), true, {});
    EXPECT_EQ(cordon->text(), "Uncordon");
    EXPECT_EQ(cordon->symbol(), "checkmark.circle");
    shot("node-cordoned");
    QTest::mouseClick(cordon, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return at(stored("", "nodes", "", "worker-1"), "/spec/unschedulable") == false; }));

    // The node is replaced under the same name: the test operation refuses the patch.
    server.remove({{"", "nodes"}, "", "worker-1"});
    server.seed(json(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1"},"spec":{}})"));
    ASSERT_TRUE(waitUntil([&] { return cordon->isEnabled(); }));
    control->setNode(oldUID, false, {}); // the view still shows the node it had
    QTest::mouseClick(cordon, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shownTexts(control).contains("Cordon failed: HTTP "); }));
    EXPECT_FALSE(shownTexts(control).contains("HTTP 409"));
    EXPECT_TRUE(at(stored("", "nodes", "", "worker-1"), "/spec").as_object().empty());
    shot("node-cordon-failed");

    control->setNode(std::nullopt, false, {});
    EXPECT_FALSE(cordon->isEnabled());
    EXPECT_TRUE(findByAccessibleName<ActionButton>(control, "Edit taints")->isEnabled());
}

} // namespace
} // namespace dorvane::writes::ui
