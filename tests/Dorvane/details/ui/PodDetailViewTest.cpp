#include "Dorvane/details/ui/PodDetailView.h"

#include "Dorvane/components/ui/LabelsCard.h"
#include "Dorvane/components/ui/MetricsSparklineCard.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/details/ui/ContainerSectionView.h"
#include "Dorvane/details/ui/DescribePodView.h"
#include "Dorvane/details/ui/DisclosureGroup.h"
#include "Dorvane/details/ui/EventRow.h"
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/details/ui/PodDiagnosticsCard.h"
#include "Dorvane/details/ui/PodVolumeRow.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/stores/ui/NewServicePortForwardButton.h"
#include "Dorvane/writes/ui/DeleteObjectButton.h"
#include "Dorvane/yaml/ui/MetadataEditorButton.h"
#include "tests/Dorvane/details/ui/DetailViewTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace dorvane::details::ui {
namespace {

using namespace dorvane::details::testing;
using dorvane::test::findByAccessibleName;
using namespace std::chrono_literals;

std::string podJSON(const std::string& name)
{
    return R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name + R"(","namespace":"default",
        "labels":{"app":"shop"},"ownerReferences":[{"apiVersion":"apps/v1","kind":"ReplicaSet","name":"shop-7d9","uid":"rs-1","controller":true}]},
      "spec":{"nodeName":"node-1","serviceAccountName":"shop","restartPolicy":"Always",
        "initContainers":[{"name":"migrate","image":"shop/migrate:1.4","command":["/bin/migrate","--up"]}],
        "containers":[
          {"name":"app","image":"shop/web:2.1","ports":[{"containerPort":8080,"name":"http"},{"containerPort":53,"protocol":"UDP"}],
           "resources":{"requests":{"memory":"128Mi","cpu":"250m"},"limits":{"memory":"256Mi"}},
           "env":[{"name":"MODE","value":"production"},{"name":"DB_PASSWORD","valueFrom":{"secretKeyRef":{"name":"db","key":"password"}}},
                  {"name":"API_TOKEN","value":"s3cr3t-literal"}],
           "volumeMounts":[{"name":"config","mountPath":"/etc/shop","readOnly":true},{"name":"cache","mountPath":"/cache"}]},
          {"name":"sidecar","image":"envoy:1.29"}],
        "volumes":[{"name":"config","configMap":{"name":"shop-config"}},{"name":"cache","emptyDir":{}}]},
      "status":{"phase":"Running","hostIP":"10.0.0.7","podIP":"10.244.1.9","qosClass":"Burstable","startTime":")" + ago(3600s) + R"(",
        "conditions":[
          {"type":"PodScheduled","status":"True","lastTransitionTime":")" + ago(3600s) + R"("},
          {"type":"Initialized","status":"True","lastTransitionTime":")" + ago(3500s) + R"("},
          {"type":"ContainersReady","status":"False","reason":"ContainersNotReady","lastTransitionTime":")" + ago(600s) + R"("},
          {"type":"Ready","status":"False","reason":"ContainersNotReady","message":"containers with unready status: [app]","lastTransitionTime":")" + ago(300s) + R"("}],
        "initContainerStatuses":[{"name":"migrate","ready":false,"restartCount":0,"state":{"terminated":{"exitCode":0,"reason":"Completed"}}}],
        "containerStatuses":[
          {"name":"app","ready":false,"restartCount":3,"state":{"waiting":{"reason":"CrashLoopBackOff","message":"back-off 2m40s restarting failed container=app"}}},
          {"name":"sidecar","ready":true,"restartCount":0,"state":{"running":{"startedAt":")" + ago(3400s) + R"("}}}]}})";
}

class PodDetailViewTest : public test::UiSessionBench {
protected:
    ~PodDetailViewTest() override { view.reset(); }

    kube::Pod seedPod(const std::string& name) { return kube::Pod::fromJSON(server.seed(parseObject(podJSON(name)))); }

    void open(kube::Pod pod)
    {
        view = std::make_unique<PodDetailView>(session, storedTab, std::move(pod));
        view->resize(520, 1500);
        view->show();
    }

    DescribePodView* overview() const { return qobject_cast<DescribePodView*>(view->detailView().tabContent()); }

    bool podEventsSettled() const
    {
        auto* shown = overview();
        return shown && (shown->model().events() || shown->model().eventsFailure());
    }

    void expand(QWidget* root, const QString& title)
    {
        auto* toggle = findByAccessibleName<QToolButton>(root, title);
        ASSERT_NE(toggle, nullptr) << title.toStdString();
        if (!toggle->isChecked())
            QTest::mouseClick(toggle, Qt::LeftButton);
    }

    std::shared_ptr<std::string> storedTab = std::make_shared<std::string>("Overview");
    std::unique_ptr<PodDetailView> view;
};

TEST_F(PodDetailViewTest, APodShowsItsIdentityConditionsContainersEventsAndUsage)
{
    connect();
    const auto pod = seedPod("shop-web");
    const std::string uid = *pod.metadata->uid;
    server.setPodUsage("default", "shop-web", {{"app", "120m", "90Mi"}, {"sidecar", "15m", "30Mi"}});
    server.seed(parseObject(eventJSON("BackOff", "default", "Pod", "shop-web", uid, "Warning", ago(1800s), 12,
                                      "Back-off restarting failed container app")));
    server.seed(parseObject(eventJSON("Pulled", "default", "Pod", "shop-web", uid, "Normal", ago(60s), 1,
                                      "Container image \\\"shop/web:2.1\\\" already present")));
    server.seed(parseObject(eventJSON("EarlierPod", "default", "Pod", "shop-web", "uid-of-the-previous-shop-web",
                                      "Warning", ago(30s))));
    open(pod);

    auto& detail = view->detailView();
    EXPECT_TRUE(showsText(&detail, "shop-web"));
    EXPECT_TRUE(showsText(&detail, "Pod"));
    EXPECT_TRUE(showsText(&detail, "\u00b7 default"));
    auto* chip = detail.findChild<components::ui::StatusChip*>();
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isVisibleTo(&detail)) << "the supplied pod gives the chip before any load";
    EXPECT_EQ(chip->text(), "CrashLoopBackOff");
    auto* forward = detail.findChild<dorvane::ui::NewPortForwardButton*>();
    ASSERT_NE(forward, nullptr) << "a pod offers a forward to its declared ports";
    EXPECT_EQ(qobject_cast<dorvane::ui::NewServicePortForwardButton*>(forward), nullptr);
    ASSERT_NE(overview(), nullptr);

    ASSERT_TRUE(test::waitUntil([&] { return podEventsSettled(); }));
    auto* shown = overview();
    const auto rows = shown->findChildren<EventRow*>();
    ASSERT_EQ(rows.size(), 2) << "the earlier pod of the same name is left out by UID";
    EXPECT_TRUE(rows[0]->accessibleName().startsWith("BackOff, warning, 12 times")) << "warnings first";
    EXPECT_TRUE(rows[1]->accessibleName().startsWith("Pulled, info"));

    // What needs attention comes first, one issue per kind, the loaded Warning among them.
    auto* attention = findByAccessibleName<PodDiagnosticsCard>(shown, "Needs attention");
    ASSERT_NE(attention, nullptr);
    EXPECT_TRUE(attention->isVisibleTo(shown));
    EXPECT_NE(findByAccessibleName<QWidget>(attention, "Container app: CrashLoopBackOff. back-off 2m40s restarting failed container=app"), nullptr);
    EXPECT_NE(findByAccessibleName<QWidget>(attention, "Ready: ContainersNotReady. containers with unready status: [app]"), nullptr);
    EXPECT_NE(findByAccessibleName<QWidget>(attention, "Warning event: BackOff. Back-off restarting failed container app"), nullptr);
    EXPECT_LT(attention->y(), findByAccessibleName<QWidget>(shown, "Open ReplicaSet shop-7d9")->mapTo(shown->widget(), QPoint()).y());

    // Conditions: problems first, newest first.
    auto* ready = findByAccessibleName<QWidget>(shown, "Condition Ready");
    auto* containersReady = findByAccessibleName<QWidget>(shown, "Condition ContainersReady");
    auto* scheduled = findByAccessibleName<QWidget>(shown, "Condition PodScheduled");
    ASSERT_TRUE(ready && containersReady && scheduled);
    EXPECT_LT(ready->y(), containersReady->y());
    EXPECT_LT(containersReady->y(), scheduled->y());

    auto* app = findByAccessibleName<ContainerSectionView>(shown, "Container app");
    auto* migrate = findByAccessibleName<ContainerSectionView>(shown, "Container migrate");
    auto* sidecar = findByAccessibleName<ContainerSectionView>(shown, "Container sidecar");
    ASSERT_TRUE(app && migrate && sidecar);
    EXPECT_EQ(findByAccessibleName<QLabel>(app, "Container state")->text(), "waiting (CrashLoopBackOff)");
    EXPECT_EQ(findByAccessibleName<QLabel>(app, "Restarts")->text(), "\u21bb 3");
    EXPECT_EQ(findByAccessibleName<QLabel>(app, "State message")->text(), "back-off 2m40s restarting failed container=app");
    EXPECT_EQ(findByAccessibleName<QLabel>(migrate, "Container state")->text(), "terminated (Completed)");
    EXPECT_EQ(findByAccessibleName<QLabel>(sidecar, "Restarts"), nullptr);
    EXPECT_TRUE(findByAccessibleName<QLabel>(sidecar, "Container state")->text().startsWith("running since "));
    EXPECT_TRUE(showsText(app, "8080/TCP (http), 53/UDP"));
    EXPECT_TRUE(showsText(app, "cpu=250m, memory=128Mi"));
    EXPECT_TRUE(showsText(app, "memory=256Mi"));
    EXPECT_TRUE(showsText(migrate, "/bin/migrate --up"));
    EXPECT_FALSE(showsText(app, "production")) << "the environment starts collapsed";
    expand(app, "3 environment variables");
    expand(app, "2 mounts");
    EXPECT_TRUE(showsText(app, "production"));
    EXPECT_FALSE(showsText(app, "s3cr3t-literal")) << "a secret-looking name is masked";
    EXPECT_TRUE(showsText(app, "/etc/shop (ro)"));
    EXPECT_TRUE(showsText(app, "/cache"));
    for (auto* label : app->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("password") && label->text().contains("db")) << label->text().toStdString();

    auto* usage = shown->findChild<components::ui::MetricsSparklineCard*>();
    ASSERT_NE(usage, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return usage->model().shown() && !usage->model().history().empty(); }));
    EXPECT_TRUE(usage->isVisibleTo(shown));

    expand(shown, "Metadata and scheduling");
    EXPECT_TRUE(showsText(shown, "node-1 (10.0.0.7)"));
    EXPECT_TRUE(showsText(shown, "Burstable"));
    EXPECT_NE(findByAccessibleName<QWidget>(shown, "Open ReplicaSet shop-7d9"), nullptr);
    auto* volume = findByAccessibleName<PodVolumeRow>(shown, "Volume config, ConfigMap, shop-config");
    ASSERT_NE(volume, nullptr);
    EXPECT_FALSE(volume->isStacked());
    view->resize(520, shown->widget()->sizeHint().height() + 200);
    test::waitUntil([] { return false; }, 200);
    saveScreenshot(view.get(), "pod-overview");
}

TEST_F(PodDetailViewTest, UpdatesKeepWhatTheUserOpenedAndTheLabelsFilter)
{
    connect();
    auto object = parseObject(podJSON("shop-web"));
    auto& labels = object["metadata"].as_object()["labels"].as_object();
    for (int i = 0; i < 9; ++i)
        labels["tier-" + std::to_string(i)] = "web";
    const auto pod = kube::Pod::fromJSON(server.seed(object));
    open(pod);
    ASSERT_TRUE(test::waitUntil([&] { return podEventsSettled(); }));
    auto* shown = overview();
    expand(findByAccessibleName<ContainerSectionView>(shown, "Container app"), "3 environment variables");
    expand(shown, "Metadata and scheduling");
    auto* card = shown->findChild<components::ui::LabelsCard*>();
    ASSERT_NE(card, nullptr);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    card->filterField()->setFocus();
    QTest::keyClicks(card->filterField(), "tier");
    ASSERT_TRUE(card->filterField()->hasFocus());

    // Another pod's condition changes: this overview stays as it is, not drawn again.
    const QWidget* column = shown->widget();
    session->conditionHistory().record(
        "uid-of-another-pod", std::vector<ConditionHistoryStore::ObservedCondition>{{"Ready", "False", {}, {}, {}}},
        std::chrono::system_clock::now());
    EXPECT_EQ(shown->widget(), column);

    // The pod itself changes: what the user opened stays open, the filter stays typed.
    auto changed = pod;
    changed.status->containerStatuses.at(0).restartCount = 4;
    view->setPod(changed);
    ASSERT_TRUE(test::waitUntil([&] {
        auto* app = findByAccessibleName<ContainerSectionView>(overview(), "Container app");
        return app && findByAccessibleName<QLabel>(app, "Restarts")->text() == "\u21bb 4";
    }));
    shown = overview();
    EXPECT_TRUE(showsText(findByAccessibleName<ContainerSectionView>(shown, "Container app"), "production"))
        << "the environment group closed on an update";
    EXPECT_TRUE(showsText(shown, "node-1 (10.0.0.7)")) << "the metadata group closed on an update";
    card = shown->findChild<components::ui::LabelsCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->filterField()->text(), "tier");
    EXPECT_TRUE(card->filterField()->hasFocus());
}

TEST_F(PodDetailViewTest, APodOpenedBeforeDiscoveryTakesTheWriteControlsOfTheCatalogue)
{
    const auto pod = seedPod("shop-web");
    kubetest::Fault slow;
    slow.delayBeforeHead = 1000ms;
    for (const char* root : {"/api", "/api/v1"})
        server.setFault(root, slow);
    startSession();
    open(pod);
    ASSERT_FALSE(session->discoveryComplete());
    EXPECT_EQ(view->findChild<writes::ui::DeleteObjectButton*>(), nullptr) << "no verbs are known yet";

    ASSERT_TRUE(test::waitUntil([&] { return session->discoveryComplete(); }));
    ASSERT_TRUE(test::waitUntil([&] { return view->findChild<writes::ui::DeleteObjectButton*>() != nullptr; }));
    EXPECT_NE(view->findChild<editing::ui::MetadataEditorButton*>(), nullptr);
    EXPECT_TRUE(showsText(&view->detailView(), "shop-web"));
    saveScreenshot(view.get(), "pod-after-discovery");
}

TEST_F(PodDetailViewTest, ALateAnswerForAnEarlierPodIsDroppedAndA403OnEventsOffersRetry)
{
    connect();
    const auto first = seedPod("first");
    const auto second = seedPod("second");
    server.seed(parseObject(eventJSON("FirstEvent", "default", "Pod", "first", *first.metadata->uid, "Normal", ago(10s))));
    server.seed(parseObject(eventJSON("SecondEvent", "default", "Pod", "second", *second.metadata->uid, "Normal", ago(10s))));
    kubetest::Fault slow;
    slow.delayBeforeHead = 1500ms;
    slow.query = {{"fieldSelector", "involvedObject.name=first,involvedObject.kind=Pod"}};
    server.setFault("/api/v1/namespaces/default/events", slow);

    open(first);
    test::waitUntil([] { return false; }, 150);
    view->setPod(second);
    ASSERT_TRUE(test::waitUntil([&] { return podEventsSettled(); }));
    test::waitUntil([] { return false; }, 2000); // the first pod's answers arrive meanwhile
    auto* shown = overview();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(showsText(shown, "SecondEvent"));
    EXPECT_FALSE(showsText(shown, "FirstEvent"));
    ASSERT_NE(view->detailView().model().events(), nullptr);
    ASSERT_EQ(view->detailView().model().events()->size(), 1u);
    EXPECT_EQ(view->detailView().model().events()->front().reason, "SecondEvent");
    EXPECT_EQ(view->detailView().row().name, "second");

    server.clearFaults();
    server.setFault("/api/v1/namespaces/default/events",
                    kubetest::Fault::withStatus(403, R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"events is forbidden: User \"viewer\" cannot list resource \"events\" in API group \"\" in the namespace \"default\"","reason":"Forbidden","code":403})"));
    const auto third = seedPod("third");
    view->setPod(third);
    ASSERT_TRUE(test::waitUntil([&] { return overview() && overview()->model().eventsFailure().has_value(); }));
    shown = overview();
    const QString failure = findByAccessibleName<QLabel>(shown, "Events failure")->text();
    EXPECT_TRUE(failure.startsWith("Could not load events: HTTP 403: ")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("events is forbidden"));
    auto* retry = findByAccessibleName<QPushButton>(shown, "Retry events");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->toolTip(), "Retry events for this Pod without changing the selection");
    auto* scroll = qobject_cast<QScrollArea*>(shown);
    scroll->ensureWidgetVisible(retry);
    saveScreenshot(view.get(), "pod-events-forbidden");

    server.clearFaults();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return overview()->model().events() != nullptr; }));
    EXPECT_TRUE(showsText(overview(), "No events. Events expire after about an hour."));
}

} // namespace
} // namespace dorvane::details::ui
