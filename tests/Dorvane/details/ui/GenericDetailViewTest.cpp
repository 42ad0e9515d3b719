#include "Dorvane/details/ui/GenericDetailView.h"

#include "Dorvane/components/ui/ConditionRow.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/details/ui/DisclosureGroup.h"
#include "Dorvane/details/ui/EventRow.h"
#include "Dorvane/details/ui/EventsTab.h"
#include "Dorvane/details/ui/GenericOverviewTab.h"
#include "Dorvane/logs/ui/LogView.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/stores/ui/NewServicePortForwardButton.h"
#include "Dorvane/writes/ui/DeleteObjectButton.h"
#include "Dorvane/yaml/ui/MetadataEditorButton.h"
#include "Dorvane/yaml/ui/YAMLTabView.h"
#include "tests/Dorvane/details/ui/DetailViewTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTest>

namespace dorvane::details::ui {
namespace {

using namespace dorvane::details::testing;
using dorvane::test::findByAccessibleName;
using namespace std::chrono_literals;

class GenericDetailViewTest : public test::UiSessionBench {
protected:
    ~GenericDetailViewTest() override { view.reset(); }

    void open(const std::string& kindID, const boost::json::object& stored) { open(kindID, rowOf(stored)); }

    void open(const std::string& kindID, watch::RowItem row)
    {
        auto kind = session->kind(kindID);
        ASSERT_TRUE(kind.has_value()) << kindID;
        view = std::make_unique<GenericDetailView>(session, storedTab, GenericDetailModel::Shown{*kind, std::move(row), std::nullopt});
        view->resize(460, 900);
        view->show();
    }

    bool loaded() const
    {
        return (view->model().loaded() || view->model().loadFailure()) &&
               (view->model().events() || view->model().eventsFailure());
    }

    void selectTab(const QString& name)
    {
        auto* bar = view->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == name) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                return;
            }
        }
        ADD_FAILURE() << "no tab " << name.toStdString();
    }

    QStringList tabs() const
    {
        QStringList names;
        for (int i = 0; i < view->tabBar()->count(); ++i)
            names << view->tabBar()->tabText(i);
        return names;
    }

    boost::json::object seedDeployment(const std::string& name)
    {
        return server.seed(parseObject(R"({"apiVersion":"apps/v1","kind":"Deployment",
            "metadata":{"name":")" + name + R"(","namespace":"default","labels":{"app":")" + name + R"("},
                        "ownerReferences":[{"apiVersion":"example.com/v1","kind":"Release","name":"shop","uid":"r-1","controller":true},
                                           {"apiVersion":"v1","kind":"ConfigMap","name":"settings","uid":"c-1"}]},
            "spec":{"replicas":2,"selector":{"matchLabels":{"app":")" + name + R"("}},
                    "template":{"metadata":{"labels":{"app":")" + name + R"("}},"spec":{"containers":[{"name":"web","image":"nginx"}]}}},
            "status":{"conditions":[
              {"type":"Available","status":"False","reason":"MinimumReplicasUnavailable","message":"Deployment does not have minimum availability.","lastTransitionTime":")" +
                                       ago(300s) + R"("},
              {"type":"Progressing","status":"True","reason":"NewReplicaSetAvailable","lastTransitionTime":")" + ago(3600s) + R"("}]}})"));
    }

    std::shared_ptr<std::string> storedTab = std::make_shared<std::string>("Overview");
    std::unique_ptr<GenericDetailView> view;
};

TEST_F(GenericDetailViewTest, ADeploymentShowsItsIdentityConditionsWarningsOwnersAndMetadata)
{
    connect();
    const auto deployment = seedDeployment("checkout");
    const std::string uid = deployment.at("metadata").at("uid").as_string().c_str();
    for (int i = 0; i < 5; ++i)
        server.seed(parseObject(eventJSON("Warning" + std::to_string(i), "default", "Deployment", "checkout", uid,
                                          "Warning", ago(std::chrono::seconds(60 * (i + 1))), i == 0 ? 4 : 1,
                                          "replica set failed to create pod")));
    for (int i = 0; i < 3; ++i)
        server.seed(parseObject(eventJSON("Normal" + std::to_string(i), "default", "Deployment", "checkout", uid,
                                          "Normal", ago(std::chrono::seconds(30)))));
    open("deployments.apps", deployment);

    EXPECT_TRUE(showsText(view.get(), "checkout"));
    EXPECT_TRUE(showsText(view.get(), "Deployment"));
    EXPECT_TRUE(showsText(view.get(), "apps/v1"));
    EXPECT_TRUE(showsText(view.get(), "\u00b7 default"));
    EXPECT_FALSE(findByAccessibleName<QWidget>(view.get(), "Pod status")->isVisibleTo(view.get()));
    EXPECT_EQ(tabs(), (QStringList{"Overview", "Events", "YAML"}));
    EXPECT_NE(view->findChild<writes::ui::DeleteObjectButton*>(), nullptr) << "deployments can be deleted";
    EXPECT_NE(view->findChild<editing::ui::MetadataEditorButton*>(), nullptr) << "and updated";
    EXPECT_EQ(view->findChild<dorvane::ui::NewPortForwardButton*>(), nullptr) << "only pods and Services forward";
    EXPECT_TRUE(showsText(view.get(), "Loading object\u2026")) << "the header shows the row before any answer";

    ASSERT_TRUE(test::waitUntil([&] { return loaded(); }));
    auto* overview = qobject_cast<GenericOverviewTab*>(view->tabContent());
    ASSERT_NE(overview, nullptr);
    EXPECT_FALSE(showsText(overview, "Loading object\u2026"));
    const auto rows = overview->findChildren<components::ui::ConditionRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->condition().type, "Available") << "newest transition first";
    for (auto* row : rows)
        EXPECT_EQ(row->condition().tint, components::SystemColor::gray) << "no verdict outside core Nodes and Pods";
    EXPECT_TRUE(showsText(overview, "Recent warnings"));
    const auto warnings = overview->findChildren<EventRow*>();
    ASSERT_EQ(warnings.size(), 3) << "the first three of five warnings";
    EXPECT_EQ(warnings[0]->accessibleName(), "Warning0, warning, 4 times, replica set failed to create pod");
    EXPECT_TRUE(showsText(warnings[0], "\u00d74"));
    auto* release = findByAccessibleName<components::ui::ObjectLink>(overview, "Open Release shop");
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->displayedText(), "Release/shop");
    EXPECT_EQ(countText(overview, "controller"), 1);
    EXPECT_NE(findByAccessibleName<QWidget>(overview, "Open ConfigMap settings"), nullptr);

    auto* metadata = findByAccessibleName<QWidget>(overview, "Metadata");
    ASSERT_NE(metadata, nullptr);
    auto* group = qobject_cast<DisclosureGroup*>(metadata->parentWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isExpanded());
    QTest::mouseClick(group->toggle(), Qt::LeftButton);
    EXPECT_TRUE(showsText(overview, "Deployment (apps/v1)"));
    EXPECT_TRUE(showsText(overview, QString::fromStdString(uid)));
    saveScreenshot(view.get(), "deployment-overview");

    // A new version reloads, keeps the group open and the object shown meanwhile.
    auto row = rowOf(deployment);
    row.metadata->resourceVersion = "999999";
    view->showObject({*session->kind("deployments.apps"), row, std::nullopt});
    EXPECT_FALSE(showsText(view.get(), "Loading object\u2026"));
    ASSERT_TRUE(test::waitUntil([&] { return loaded() && view->model().loadKey().find("|999999|") != std::string::npos; }));
    EXPECT_TRUE(showsText(view->tabContent(), "Deployment (apps/v1)")) << "the open group stays open";

    selectTab("Events");
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<EventsTab*>(view->tabContent()) && loaded(); }));
    EXPECT_EQ(view->tabContent()->findChildren<EventRow*>().size(), 8);
    EXPECT_EQ(*storedTab, "Events");
    saveScreenshot(view.get(), "deployment-events");

    selectTab("YAML");
    ASSERT_NE(qobject_cast<editing::ui::YAMLTabView*>(view->tabContent()), nullptr);
    saveScreenshot(view.get(), "deployment-yaml");
}

// A Service's header offers "Forward Port" at once, and its form lists the Service's TCP ports once
// the object has loaded.
TEST_F(GenericDetailViewTest, AServiceOffersAForwardToItsLoadedPorts)
{
    connect();
    const auto service = server.seed(parseObject(R"({"apiVersion":"v1","kind":"Service",
        "metadata":{"name":"storefront","namespace":"default"},
        "spec":{"selector":{"app":"storefront"},"ports":[{"name":"web","port":80,"targetPort":8080},
                                                      {"name":"dns","port":53,"protocol":"UDP"}]}})"));
    open("services", service);
    auto* button = view->findChild<dorvane::ui::NewServicePortForwardButton*>();
    ASSERT_NE(button, nullptr) << "offered before the load answers";
    EXPECT_EQ(button->text(), "Forward Port");
    ASSERT_TRUE(test::waitUntil([&] { return loaded(); }));
    button = view->findChild<dorvane::ui::NewServicePortForwardButton*>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(button->form(), nullptr);
    auto* picker = findByAccessibleName<QComboBox>(button->form(), "Service port");
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->count(), 1) << "UDP ports cannot be forwarded";
    EXPECT_EQ(picker->itemText(0), "80 \u00b7 web \u2192 8080");
    saveScreenshot(view.get(), "service-forward-port");
    button->setFormShown(false);
}

// However narrow the inspector, the header's buttons keep their titles whole (they move under the
// identity, and wrap, when they do not fit beside it) and a long name ends in an ellipsis with the
// whole name in its tooltip.
TEST_F(GenericDetailViewTest, ANarrowInspectorShortensTheNameAndMovesTheControlsUnderIt)
{
    connect();
    const std::string name = "hello-2gfrjt4dkq-5jf5v-canary-rollout-east";
    const auto pod = server.seed(parseObject(R"({"apiVersion":"v1","kind":"Pod",
        "metadata":{"name":")" + name + R"(","namespace":"default"},
        "spec":{"containers":[{"name":"app","image":"busybox","ports":[{"containerPort":8080}]}]},
        "status":{"phase":"Running"}})"));
    open("pods", pod);
    // The loaded pod's ports make the controls anew: measure those.
    ASSERT_TRUE(test::waitUntil([&] { return loaded(); }));
    QApplication::processEvents();
    auto* label = findByAccessibleName<components::ui::ElidedTextLabel>(view.get(), "Object name");
    ASSERT_NE(label, nullptr);
    auto* deleteButton = view->findChild<writes::ui::DeleteObjectButton*>();
    ASSERT_NE(deleteButton, nullptr);
    QWidget* controls = deleteButton->parentWidget();
    // Forward Port, Edit labels, Delete (a button inside its confirmation), and every button inside them.
    const auto controlWidgets = controls->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(controlWidgets.size(), 3);

    struct Case {
        int width;
        bool beside;
    };
    for (const auto& c : {Case{380, false}, Case{520, true}, Case{640, true}, Case{300, false}}) {
        view->resize(c.width, 700);
        QApplication::processEvents();
        const QString width = QString::number(c.width);
        // The inspector column is never narrower than 380: the header must hold there.
        if (c.width >= 380) {
            EXPECT_EQ(view->width(), c.width) << "the header asks for more than the column has";
        }
        const int shown = view->width();
        QList<QAbstractButton*> buttons;
        for (auto* button : controls->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(view.get()))
                buttons << button;
        ASSERT_EQ(buttons.size(), 3) << c.width;
        EXPECT_EQ(label->fullText().toStdString(), name);
        EXPECT_EQ(label->toolTip().toStdString(), name);
        EXPECT_TRUE(label->text() == label->fullText() || label->text().endsWith(QChar(0x2026)))
            << "clipped without an ellipsis at " << c.width << ": " << label->text().toStdString();
        const QRect nameBox(label->mapTo(view.get(), QPoint(0, 0)), label->size());
        EXPECT_LE(nameBox.right(), shown) << c.width;
        for (auto* button : buttons) {
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->text().toStdString() << " squeezed at " << c.width;
            const QRect box(button->mapTo(view.get(), QPoint(0, 0)), button->size());
            EXPECT_FALSE(box.intersects(nameBox)) << button->text().toStdString() << " over the name at " << c.width;
            EXPECT_LE(box.right(), shown) << button->text().toStdString() << " past the edge at " << c.width;
        }
        const int controlsTop = controls->mapTo(view.get(), QPoint(0, 0)).y();
        EXPECT_EQ(controlsTop < nameBox.bottom(), c.beside) << "controls beside the name at " << c.width;
        if (c.width == 380 || c.width == 640)
            test::saveInBothAppearances(view.get(), "details", "pod-header-" + width);
    }
}

TEST_F(GenericDetailViewTest, AForbiddenEventsListShowsWhyWithRetryAndAnEmptyListSaysEventsExpire)
{
    connect();
    const auto deployment = seedDeployment("quiet");
    kubetest::Fault forbidden = kubetest::Fault::withStatus(
        403, R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"events is forbidden: User \"dev\" cannot list resource \"events\" in the namespace \"default\"","reason":"Forbidden","code":403})");
    server.setFault("/api/v1/namespaces/default/events", forbidden);
    *storedTab = "Events";
    open("deployments.apps", deployment);
    ASSERT_TRUE(test::waitUntil([&] { return loaded(); }));
    auto* tab = view->tabContent();
    const QString shown = findByAccessibleName<QLabel>(tab, "Failure")->text();
    EXPECT_TRUE(shown.startsWith("Could not load events: HTTP 403: ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("events is forbidden")) << shown.toStdString();
    saveScreenshot(view.get(), "events-forbidden");

    server.clearFaults();
    auto* retry = findByAccessibleName<QPushButton>(tab, "Retry events");
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->model().events() != nullptr; }));
    auto* empty = view->tabContent()->findChild<components::ui::EmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content().title, "No events");
    EXPECT_EQ(empty->content().description, "Events expire after about an hour.");
    saveScreenshot(view.get(), "events-empty");

    // The overview shows the same failure when it comes back.
    server.setFault("/api/v1/namespaces/default/events", forbidden);
    view->model().retryEvents();
    selectTab("Overview");
    ASSERT_TRUE(test::waitUntil([&] { return view->model().eventsFailure().has_value(); }));
    EXPECT_NE(findByAccessibleName<QPushButton>(view->tabContent(), "Retry events"), nullptr);
}

TEST_F(GenericDetailViewTest, AFailedPodLoadOnTheLogsTabOffersRetryAndThenStreams)
{
    connect();
    const auto pod = server.seed(parseObject(R"({"apiVersion":"v1","kind":"Pod",
        "metadata":{"name":"api","namespace":"default"},
        "spec":{"nodeName":"node-1","containers":[{"name":"app","image":"busybox"}]},"status":{"phase":"Running"}})"));
    kubetest::LogScript script;
    script.lines = {"ready"};
    server.setLogScript("default", "api", "app", script);
    server.setFault("/api/v1/namespaces/default/pods/api", kubetest::Fault::withStatus(500, "etcd is unavailable"));
    *storedTab = "Logs";
    open("pods", pod);
    ASSERT_TRUE(test::waitUntil([&] { return view->model().loadFailure().has_value(); }));
    auto* retry = findByAccessibleName<QPushButton>(view->tabContent(), "Retry loading the object");
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(findByAccessibleName<QLabel>(view->tabContent(), "Failure")->text().contains("etcd is unavailable"));
    EXPECT_EQ(view->tabContent()->findChild<logs::ui::LogView*>(), nullptr);
    saveScreenshot(view.get(), "pod-logs-load-failed");

    server.clearFaults();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->tabContent()->findChild<logs::ui::LogView*>() != nullptr; }));
    EXPECT_EQ(findByAccessibleName<QPushButton>(view->tabContent(), "Retry loading the object"), nullptr);
}

TEST_F(GenericDetailViewTest, ANodeIsJudgedGreenAndOrangeAndAnEventWithoutTimeHasNoAge)
{
    connect();
    const auto node = server.seed(parseObject(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1","labels":{"kubernetes.io/os":"linux"}},
        "status":{"conditions":[{"type":"Ready","status":"True","reason":"KubeletReady","lastTransitionTime":")" + ago(7200s) + R"("},
                                {"type":"MemoryPressure","status":"True","reason":"KubeletHasInsufficientMemory","lastTransitionTime":")" + ago(120s) + R"("}]}})"));
    server.seed(parseObject(R"({"apiVersion":"v1","kind":"Event","metadata":{"name":"untimed","namespace":"default"},
        "involvedObject":{"kind":"Node","name":"worker-1","uid":")" + std::string(node.at("metadata").at("uid").as_string().c_str()) +
                            R"("},"type":"Warning","reason":"SystemOOM","message":"System OOM encountered","firstTimestamp":null,"lastTimestamp":null})"));
    open("nodes", node);
    ASSERT_TRUE(test::waitUntil([&] { return loaded() && view->model().events() && !view->model().events()->empty(); }));
    const auto rows = view->tabContent()->findChildren<components::ui::ConditionRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->condition().type, "MemoryPressure");
    EXPECT_EQ(rows[0]->condition().tint, components::SystemColor::orange);
    EXPECT_EQ(rows[1]->condition().tint, components::SystemColor::green);
    EXPECT_FALSE(showsText(view.get(), "\u00b7 default")) << "a cluster-scoped object has no namespace";
    auto* warning = view->tabContent()->findChild<EventRow*>();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(findByAccessibleName<QLabel>(warning, "Event age")->text(), "\u2014");
    saveScreenshot(view.get(), "node-overview");
}

TEST_F(GenericDetailViewTest, ACustomResourceShowsItsConditionsAndAReplacedObjectSaysSo)
{
    connect();
    server.seed(parseObject(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":"widgets.example.com"},
        "spec":{"group":"example.com","scope":"Namespaced","names":{"plural":"widgets","singular":"widget","kind":"Widget"},
                "versions":[{"name":"v1","served":true,"storage":true,"schema":{"openAPIV3Schema":{"type":"object"}}}]}})"));
    ASSERT_TRUE(test::waitUntil([&] { return session->kind("widgets.example.com").has_value(); }));
    const auto widget = server.seed(parseObject(R"({"apiVersion":"example.com/v1","kind":"Widget",
        "metadata":{"name":"blue","namespace":"default","finalizers":["example.com/cleanup"]},
        "status":{"conditions":[{"type":"Synced","status":"True","lastTransitionTime":")" + ago(60s) + R"("}]}})"));
    // As the table lists it once a delete has been asked for.
    auto row = rowOf(widget);
    row.metadata->deletionTimestamp = *kube::parseIso8601(ago(90s));
    open("widgets.example.com", row);
    ASSERT_TRUE(test::waitUntil([&] { return loaded(); }));
    EXPECT_TRUE(showsText(view.get(), "Widget"));
    EXPECT_TRUE(showsText(view.get(), "example.com/v1"));
    EXPECT_TRUE(showsText(view->tabContent(), "Synced"));
    EXPECT_TRUE(showsText(view->tabContent(), "finalizers: example.com/cleanup"));
    EXPECT_TRUE(view->tabContent()->findChildren<QLabel*>().size() > 0);
    const QString terminating = findByAccessibleName<components::ui::StatusBanner>(view->tabContent(), "Terminating")
                                    ->findChildren<QLabel*>().front()->text();
    EXPECT_TRUE(terminating.startsWith("Terminating for 1m")) << terminating.toStdString();
    saveScreenshot(view.get(), "custom-resource-overview");

    // Deleted and created again under the same name while its old row is selected.
    server.remove({{"example.com", "widgets"}, "default", "blue"});
    server.seed(parseObject(R"({"apiVersion":"example.com/v1","kind":"Widget","metadata":{"name":"blue","namespace":"default"}})"));
    view->model().retryLoad();
    ASSERT_TRUE(test::waitUntil([&] { return view->model().loadFailure().has_value(); }));
    EXPECT_TRUE(showsText(view->tabContent(), "The object was replaced. Select its current row to load it."));
    EXPECT_NE(findByAccessibleName<QPushButton>(view->tabContent(), "Retry loading the object"), nullptr);
    EXPECT_TRUE(showsText(view->tabContent(), "Synced")) << "the object shown before stays, marked stale";
    saveScreenshot(view.get(), "custom-resource-replaced");
}

} // namespace
} // namespace dorvane::details::ui
