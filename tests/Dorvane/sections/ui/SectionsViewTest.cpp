#include "Dorvane/sections/ui/RichDetailSections.h"

#include "Dorvane/sections/EndpointsModel.h"
#include "Dorvane/components/ui/CopyButton.h"
#include "Dorvane/sections/ui/SectionsView.h"
#include "Dorvane/components/ui/LocaleDateText.h"
#include "Dorvane/components/ui/SymbolTextLabel.h"
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/session/ClusterSession.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"
#include "tests/Dorvane/components/ui/VisibleText.h"
#include "tests/Dorvane/sections/ui/SectionsScenario.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

namespace dorvane::test {
namespace {

using sections::ui::RichDetailSections;

class SectionsViewTest : public UiSessionBench {
protected:
    void SetUp() override
    {
        seedSectionsScenario(server);
        connect();
        catalog = session->catalog();
    }

    // Shows the sections of one stored object as the inspector would, in a window of its own.
    RichDetailSections* show(const std::string& kindID, const std::string& namespaceName, const std::string& name,
                             const std::string& refreshKey = "load-1")
    {
        // The kinds as first discovered: the inspector keeps its selection while the session reconnects.
        const auto kind = std::find_if(catalog.begin(), catalog.end(), [&](const auto& k) { return k.id() == kindID; });
        EXPECT_NE(kind, catalog.end()) << kindID;
        if (kind == catalog.end())
            return nullptr;
        const auto object = server.object({{kind->group, kind->resource}, namespaceName, name});
        EXPECT_TRUE(object) << name;
        if (!object)
            return nullptr;
        watch::RowItem row;
        row.metadata = kube::ObjectMeta::fromJSON(object->at("metadata"));
        row.name = name;
        if (!namespaceName.empty())
            row.namespaceName = namespaceName;
        row.id = row.metadata->uid.value_or(namespaceName + "/" + name);
        if (!host) {
            host = std::make_unique<QWidget>();
            host->setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(host.get());
            layout->setContentsMargins(16, 16, 16, 16);
            sections = new RichDetailSections(session, host.get());
            layout->addWidget(sections);
            layout->addStretch(1);
            host->resize(760, 400);
            host->show();
        }
        sections->setInputs(*kind, row, boost::json::serialize(*object), refreshKey);
        return sections;
    }

    void screenshot(const QString& name)
    {
        host->resize(760, host->sizeHint().height());
        QApplication::processEvents();
        saveInBothAppearances(host.get(), QStringLiteral("sections"), name);
    }

    template <typename T = QAbstractButton>
    T* button(const QString& name)
    {
        return findByAccessibleName<T>(host.get(), name);
    }

    std::vector<client::ResourceKind> catalog;
    std::unique_ptr<QWidget> host;
    RichDetailSections* sections = nullptr;
};

struct KindCase {
    const char* screenshot;
    const char* kindID;
    const char* namespaceName;
    const char* name;
    std::vector<const char*> texts; // all shown once the live cards have loaded
};

TEST_F(SectionsViewTest, EveryKindShowsItsSectionsWithTheirLiveCards)
{
    const std::vector<KindCase> cases = {
        {"deployment", "deployments.apps", "shop", "web",
         {"Rollout", "Actions", "Restart rollout", "2/3 ready", "RollingUpdate (maxSurge 1, maxUnavailable 25%)", "Pod template", "migrate (init)",
          "ReplicaSets \u00b7 1", "web-7d9f8b6c5d", "Pods \u00b7 3", "web-7d9f8b6c5d-4xk2p"}},
        {"replicaset", "replicasets.apps", "shop", "web-7d9f8b6c5d", {"Replicas", "2/3 ready", "Pods \u00b7 3"}},
        {"statefulset", "statefulsets.apps", "shop", "db",
         {"Update rolling", "Volume claim templates", "10Gi \u00b7 standard", "Pods \u00b7 1", "db-0"}},
        {"daemonset", "daemonsets.apps", "shop", "node-exporter",
         {"2/2 ready", "1 misscheduled", "Pods \u00b7 1", "node-exporter-x7b2q"}},
        {"service", "services", "shop", "web",
         {"80 \u2192 8080/TCP", "9113 \u2192 metrics/TCP", "Endpoints \u00b7 3", "10.244.2.7", "Pods \u00b7 3"}},
        {"ingress", "ingresses.networking.k8s.io", "shop", "shop",
         {"nginx", "192.168.49.240", "TLS", "shop.example.com", "StorageBucket/assets", ":80"}},
        {"persistentvolumeclaim", "persistentvolumeclaims", "shop", "data-db-0", {"Claim", "Bound", "pvc-3f1c2a"}},
        {"persistentvolume", "persistentvolumes", "", "pvc-3f1c2a",
         {"Volume", "Delete", "shop/data-db-0", "hostPath /var/local-path-provisioner/pvc-3f1c2a_shop_data-db-0"}},
        {"configmap", "configmaps", "shop", "web-config", {"Data \u00b7 3", "nginx.conf", "favicon.ico (binary)"}},
        {"cronjob", "cronjobs.batch", "shop", "nightly-report",
         {"Scheduled", "0 2 * * * (Europe/Berlin)", "Forbid", "Jobs \u00b7 2", "nightly-report-29401440"}},
        {"job-complete", "jobs.batch", "shop", "nightly-report-29400000", {"Complete", "1/1", "3m"}},
        // A failed Job's duration runs to now: its value is the core's to test with a fixed clock.
        {"job-failed", "jobs.batch", "shop", "nightly-report-29401440", {"Failed", "0/1", "Duration"}},
        {"node", "nodes", "", "worker-1",
         {"Unschedulable \u2014 the node is cordoned; existing pods keep running.", "Actions", "dedicated=web:NoSchedule",
          "3920m allocatable / 4 capacity", "Debian GNU/Linux 12 (bookworm) (linux/amd64)", "Pods on node \u00b7 3",
          "node-exporter-x7b2q"}},
        {"namespace", "namespaces", "", "shop",
         {"Active", "Pods", "5 pods: 5 running", "Warnings", "No warnings.", "Restarts", "Resource quotas", "shop-quota",
          "1500m / 4", "0 / 4Gi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenshot);
        host.reset();
        ASSERT_TRUE(show(c.kindID, c.namespaceName, c.name));
        for (const char* text : c.texts)
            EXPECT_TRUE(waitUntil([&] { return showsText(host.get(), QString::fromUtf8(text)); }, 15000)) << c.screenshot << ": " << text;
        screenshot(QString::fromUtf8(c.screenshot));
    }
}

TEST_F(SectionsViewTest, TheDetailViewShowsTheSectionsUnderItsOverview)
{
    const auto kind = session->kind("deployments.apps");
    ASSERT_TRUE(kind);
    const auto object = server.object({{"apps", "deployments"}, "shop", "web"});
    ASSERT_TRUE(object);
    watch::RowItem row;
    row.metadata = kube::ObjectMeta::fromJSON(object->at("metadata"));
    row.name = "web";
    row.namespaceName = "shop";
    row.id = *row.metadata->uid;
    auto view = std::make_unique<details::ui::GenericDetailView>(
        session, std::make_shared<std::string>("Overview"), details::GenericDetailModel::Shown{*kind, row, std::nullopt});
    view->resize(760, 1400);
    view->show();
    for (const char* text : {"Rollout", "Actions", "Pod template", "ReplicaSets \u00b7 1", "Pods \u00b7 3"})
        EXPECT_TRUE(waitUntil([&] { return showsText(view.get(), QString::fromUtf8(text)); })) << text;
    saveScreenshot(view.get(), QStringLiteral("sections"), QStringLiteral("detail-view-deployment"));
}

TEST_F(SectionsViewTest, AJobsStartIsWrittenAsTheUsersLocaleWritesDates)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto job = server.object({{"batch", "jobs"}, "shop", "nightly-report-29401440"});
    ASSERT_TRUE(job);
    const auto start = kube::parseIso8601(std::string(job->at("status").at("startTime").as_string()));
    ASSERT_TRUE(start);
    const QString expected = components::ui::localeDateText(*start) + QStringLiteral(" (");
    ASSERT_TRUE(show("jobs.batch", "shop", "nightly-report-29401440"));
    const bool shown = waitUntil([&] {
        for (auto* widget : host->findChildren<QWidget*>()) {
            auto* label = qobject_cast<QLabel*>(widget);
            if (widget->isVisibleTo(host.get()) &&
                (widget->accessibleName().startsWith(expected) || (label && label->text().startsWith(expected))))
                return true;
        }
        return false;
    });
    QLocale::setDefault(before);
    EXPECT_TRUE(shown) << expected.toStdString();
    EXPECT_TRUE(expected.contains(QLatin1Char('.'))) << "German dates are written with dots";
}

TEST_F(SectionsViewTest, ALinkOpensItsObjectInTheWindow)
{
    ASSERT_TRUE(show("deployments.apps", "shop", "web"));
    ASSERT_TRUE(waitUntil([&] { return button("web-7d9f8b6c5d") != nullptr; }));
    QTest::mouseClick(button("web-7d9f8b6c5d"), Qt::LeftButton);
    ASSERT_TRUE(session->selectedKind());
    EXPECT_EQ(session->selectedKind()->id(), "replicasets.apps");
    EXPECT_EQ(session->pendingNameSelection().has_value(), true);
}

TEST_F(SectionsViewTest, SecretValuesStayMaskedUntilRevealedAndCopyAsSecrets)
{
    ASSERT_TRUE(show("secrets", "shop", "ledger-db"));
    ASSERT_TRUE(waitUntil([&] { return showsText(host.get(), QStringLiteral("Data \u00b7 3")); }));
    EXPECT_FALSE(showsText(host.get(), QStringLiteral("s3cr3t-password")));
    EXPECT_TRUE(showsText(host.get(), QStringLiteral("Binary value \u2014 copies as base64")));
    EXPECT_EQ(button("Reveal value ca.der"), nullptr) << "a binary value has nothing to reveal";
    screenshot(QStringLiteral("secret-masked"));

    // Copying reveals nothing, and the clipboard entry tells clipboard managers not to keep it.
    QTest::mouseClick(button("Copy value without revealing username"), Qt::LeftButton);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QStringLiteral("ledger"));
    EXPECT_EQ(copied->data(QString::fromLatin1(components::ui::CopyButton::passwordManagerHintFormat)), QByteArray("secret"));
    EXPECT_FALSE(showsText(host.get(), QStringLiteral("ledger")));

    QTest::mouseClick(button("Reveal value password"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return showsText(host.get(), QStringLiteral("s3cr3t-password")); }));
    EXPECT_NE(button("Hide value password"), nullptr);
    screenshot(QStringLiteral("secret-revealed"));

    // A reload of the same Secret keeps it revealed; another Secret starts hidden, and so does the
    // first one when it is selected again.
    show("secrets", "shop", "ledger-db", "load-2");
    EXPECT_TRUE(waitUntil([&] { return showsText(host.get(), QStringLiteral("s3cr3t-password")); }));
    show("secrets", "shop", "api-token");
    ASSERT_TRUE(waitUntil([&] { return showsText(host.get(), QStringLiteral("Data \u00b7 1")); }));
    EXPECT_FALSE(showsText(host.get(), QStringLiteral("other")));
    EXPECT_NE(button("Reveal value password"), nullptr);
    show("secrets", "shop", "ledger-db");
    ASSERT_TRUE(waitUntil([&] { return showsText(host.get(), QStringLiteral("Data \u00b7 3")); }));
    EXPECT_FALSE(showsText(host.get(), QStringLiteral("s3cr3t-password")));
}

TEST_F(SectionsViewTest, ConfigMapValuesOpenOnDemand)
{
    ASSERT_TRUE(show("configmaps", "shop", "web-config"));
    ASSERT_TRUE(waitUntil([&] { return button("LOG_LEVEL") != nullptr; }));
    EXPECT_FALSE(showsText(host.get(), QStringLiteral("info")));
    QTest::mouseClick(button("LOG_LEVEL"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return showsText(host.get(), QStringLiteral("info")); }));
    screenshot(QStringLiteral("configmap-open"));
}

TEST_F(SectionsViewTest, ARelatedObjectsCardRecoversAfterTheConnectionDropsAndReturns)
{
    ASSERT_TRUE(show("deployments.apps", "shop", "web"));
    ASSERT_TRUE(waitUntil([&] { return showsText(host.get(), QStringLiteral("Pods \u00b7 3")); }));

    server.refuseConnections(true);
    session->bindContext("token");
    ASSERT_TRUE(waitUntil([&] { return !session->dynamicClient(); }));
    server.seed(jsonObject(runningPod("web-7d9f8b6c5d-new01", R"({"app":"web","pod-template-hash":"7d9f8b6c5d"})", "",
                                      "worker-2", "10.244.2.30")));

    server.refuseConnections(false);
    session->bindContext("token");
    // A new client and a reset multiplexer: the card takes the new list instead of showing a dead one.
    EXPECT_TRUE(waitUntil([&] { return showsText(host.get(), QStringLiteral("Pods \u00b7 4")); }));
    EXPECT_TRUE(waitUntil([&] { return showsText(host.get(), QStringLiteral("web-7d9f8b6c5d-new01")); }));
    screenshot(QStringLiteral("deployment-after-reconnect"));
}

TEST_F(SectionsViewTest, WithoutConnectionTheEndpointsCardSaysSoAndLoadsOnceBack)
{
    server.refuseConnections(true);
    session->bindContext("token");
    ASSERT_TRUE(waitUntil([&] { return !session->dynamicClient(); }));
    // The inspector still holds the Service it loaded before.
    ASSERT_TRUE(show("services", "shop", "web"));
    ASSERT_TRUE(waitUntil([&] { return showsText(host.get(), QString::fromUtf8(sections::EndpointsModel::notConnectedText)); }));
    EXPECT_FALSE(showsText(host.get(), QStringLiteral("No endpoints \u2014 the selector matches no pods.")));
    screenshot(QStringLiteral("service-not-connected"));

    server.refuseConnections(false);
    session->bindContext("token");
    EXPECT_TRUE(waitUntil([&] { return showsText(host.get(), QStringLiteral("Endpoints \u00b7 3")); }));
}

TEST_F(SectionsViewTest, AFailedQuotaLoadShowsTheServersText)
{
    server.setFault("/api/v1/namespaces/shop/resourcequotas",
                    kubetest::Fault::withStatus(403, R"({"kind":"Status","apiVersion":"v1","status":"Failure",
                        "message":"resourcequotas is forbidden","reason":"Forbidden","code":403})"));
    ASSERT_TRUE(show("namespaces", "", "shop"));
    EXPECT_TRUE(waitUntil([&] {
        for (auto* label : host->findChildren<QLabel*>())
            if (label->isVisibleTo(host.get()) && label->text().startsWith(QStringLiteral("HTTP 403")))
                return true;
        return false;
    }));
    EXPECT_FALSE(showsText(host.get(), QStringLiteral("shop-quota")));
}

} // namespace
} // namespace dorvane::test
