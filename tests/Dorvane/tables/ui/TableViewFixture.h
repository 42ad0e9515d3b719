// A cluster session on the test API server for the table views' tests, run on Qt's main loop.
#pragma once

#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/tables/PodBrowseState.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/system/EnvironmentVariables.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Sorinex/ui/SorinexUiTestSupport.h"
#include "tests/support/TestApiServer.h"

#include <boost/json.hpp>

#include <QAbstractItemModel>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace dorvane::tables::ui::testing {

namespace json = boost::json;
using sorinex::testing::runUntil;

inline json::object deployment(const std::string& ns, const std::string& name, int replicas)
{
    return json::parse(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":")" + name +
                       R"(","namespace":")" + ns + R"(","labels":{"app":")" + name + R"("}},"spec":{"replicas":)" +
                       std::to_string(replicas) + R"(,"selector":{"matchLabels":{"app":")" + name +
                       R"("}},"template":{"metadata":{"labels":{"app":")" + name +
                       R"("}},"spec":{"containers":[{"name":"main","image":"registry.example/)" + name +
                       R"(:1.4"}]}}},"status":{"replicas":)" + std::to_string(replicas) + R"(,"readyReplicas":)" +
                       std::to_string(replicas) + R"(,"updatedReplicas":)" + std::to_string(replicas) +
                       R"(,"availableReplicas":)" + std::to_string(replicas) + "}}")
        .as_object();
}

inline json::object pod(const std::string& ns, const std::string& name, const std::string& phase, bool ready, int restarts,
                 const std::string& waitingReason = "")
{
    json::object state = waitingReason.empty() ? json::object{{"running", json::object{{"startedAt", "2026-12-15T20:00:00Z"}}}}
                                               : json::object{{"waiting", json::object{{"reason", waitingReason}}}};
    json::object status{{"phase", phase},
                        {"podIP", "10.0.0.7"},
                        {"containerStatuses", json::array{json::object{{"name", "main"},
                                                                       {"ready", ready},
                                                                       {"restartCount", restarts},
                                                                       {"image", "registry.example/app:1"},
                                                                       {"imageID", ""},
                                                                       {"state", state}}}}};
    return json::object{{"apiVersion", "v1"},
                        {"kind", "Pod"},
                        {"metadata", json::object{{"name", name}, {"namespace", ns}, {"labels", json::object{{"app", name}}}}},
                        {"spec", json::object{{"nodeName", "node-1"},
                                              {"containers", json::array{json::object{{"name", "main"},
                                                                                      {"image", "registry.example/app:1"}}}}}},
                        {"status", status}};
}

class TableViewFixture : public ::testing::Test {
protected:
    TableViewFixture()
    {
        sorinex::testing::mainExecutor();
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("dorvane-tableview-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        server.writeKubeconfig(folder / "config");
        defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
        for (const char* ns : {"shop", "payments", "team-a"})
            server.seed(json::parse(std::string(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":")") + ns +
                                    R"("}})")
                            .as_object());
        server.seed(deployment("shop", "web", 3));
        server.seed(deployment("shop", "api", 2));
        server.seed(deployment("shop", "worker", 1));
        server.seed(deployment("payments", "ledger", 2));
        ClusterSession::Environment environment;
        environment.defaults = defaults;
        environment.variables =
            EnvironmentVariables({{"KUBECONFIG", (folder / "config").string()}, {"HOME", folder.string()}});
        session = ClusterSession::create(environment);
        session->loadKubeConfig("admin");
        EXPECT_TRUE(runUntil([&] {
            return session->phase() == ClusterSession::ConnectionPhase::connected() && session->discoveryComplete();
        }));
    }

    ~TableViewFixture() override
    {
        view.reset();
        browse.reset();
        session->teardown();
        runUntil([&] { return session->runningTaskCount() == 0; });
        session.reset();
        runUntil([&] { return server.openWatches() == 0; }, 10000);
        defaults.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Chooses the scope and the kind, as the window's sidebar and namespace menu do.
    void choose(const std::string& kindID, std::optional<std::string> ns)
    {
        session->selectNamespace(ns ? ClusterSession::NamespaceScope::named(*ns) : ClusterSession::NamespaceScope::all());
        std::optional<client::ResourceKind> kind = session->kind(kindID);
        ASSERT_TRUE(kind) << kindID;
        session->selectKind(*kind);
    }

    static QStringList headers(const QAbstractItemModel* model)
    {
        QStringList out;
        for (int c = 0; c < model->columnCount(); ++c)
            out << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return out;
    }
    static QStringList column(const QAbstractItemModel* model, int c)
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->data(model->index(r, c), Qt::DisplayRole).toString();
        return out;
    }
    template <typename T>
    static T* find(QWidget* root, const QString& accessibleName)
    {
        for (T* widget : root->findChildren<T*>())
            if (widget->accessibleName() == accessibleName && widget->isVisibleTo(root))
                return widget;
        return nullptr;
    }
    // The placeholder shown in place of the rows, if any.
    static components::ui::EmptyState* placeholder(QWidget* root)
    {
        auto* stack = root->findChild<QStackedWidget*>();
        return stack ? qobject_cast<components::ui::EmptyState*>(stack->currentWidget()) : nullptr;
    }
    // Saves <name>-light and <name>-dark; the view keeps the light palette afterwards.
    static void screenshot(QWidget* root, const QString& name)
    {
        for (auto appearance : {dorvane::test::Appearance::dark, dorvane::test::Appearance::light}) {
            dorvane::test::applyAppearance(root, appearance);
            const QString file = name + QLatin1Char('-') + QString::fromUtf8(dorvane::test::appearanceName(appearance));
            EXPECT_FALSE(dorvane::test::saveScreenshot(root, QStringLiteral("tables"), file).isEmpty())
                << file.toStdString();
        }
    }

    kubetest::TestApiServer server;
    std::filesystem::path folder;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<ClusterSession> session;
    std::unique_ptr<PodBrowseState> browse;
    // Views go first, then the session.
    std::unique_ptr<QWidget> view;
};

} // namespace dorvane::tables::ui::testing
