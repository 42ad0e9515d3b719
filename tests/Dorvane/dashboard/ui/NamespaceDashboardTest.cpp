#include "Dorvane/dashboard/ui/NamespaceDashboard.h"
#include "Dorvane/dashboard/ui/NamespacePodsCard.h"
#include "Dorvane/dashboard/ui/RestartCellsStrip.h"
#include "Dorvane/dashboard/ui/RestartHeatmapCard.h"
#include "Dorvane/dashboard/ui/TopConsumersCard.h"
#include "Dorvane/dashboard/ui/WarningEventsCard.h"
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Platform/kube/models/JsonFields.h"
#include "tests/Dorvane/components/PollGate.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"
#include "tests/Dorvane/components/ui/VisibleText.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <QTest>

namespace dorvane::test {
namespace {

using dashboard::NamespacePodsList;
using dashboard::NamespacePodsModel;
using namespace dashboard::ui;

// The spoken summary the pods card should give for the namespace's pods as the server holds them.
std::string expectedPodsSummary(kubetest::TestApiServer& server, const std::string& namespaceName)
{
    boost::json::array items;
    for (const auto& pod : server.objects({"", "pods"}, namespaceName))
        items.push_back(pod);
    const auto list = NamespacePodsList::fromJSON(kube::json::parseDocument(boost::json::serialize(boost::json::object{{"items", items}})));
    return NamespacePodsModel::spokenSummary(NamespacePodsModel::bucketsOf(NamespacePodsModel::tally(list)));
}

class NamespaceDashboardTest : public UiSessionBench {
protected:
    NamespaceDashboardTest() : UiSessionBench(kubetest::ServerOptions{0, 2, "demo"}) {}

    // The dashboard of `namespaceName` in a window as wide as the inspector; polls wait for the gate.
    void show(const std::string& namespaceName)
    {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(16, 16, 16, 16);
        dashboard = new NamespaceDashboard(session, namespaceName, window.get(), testing::PollGate::sleep(gate));
        layout->addWidget(dashboard);
        layout->addStretch(1);
        window->resize(480, 400);
        window->show();
    }

    template <typename Card>
    Card* card() const
    {
        return dashboard->findChild<Card*>();
    }

    void screenshot(const QString& name)
    {
        window->resize(480, window->sizeHint().height());
        QApplication::processEvents();
        saveInBothAppearances(window.get(), QStringLiteral("dashboard"), name);
    }

    // Restarts the first container of a pod `count` times, as a kubelet reports it: the count rises
    // and the container runs again since just now.
    void restart(const std::string& pod, int count)
    {
        const auto now = std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now());
        server.modify({{"", "pods"}, "shop", pod}, [&](boost::json::object& object) {
            auto& status = object["status"].as_object()["containerStatuses"].as_array()[0].as_object();
            status["restartCount"] = status["restartCount"].to_number<std::int64_t>() + count;
            status["state"] = {{"running", {{"startedAt", kube::formatIso8601(now - std::chrono::seconds(20))}}}};
            status["lastState"] = {{"terminated", {{"exitCode", 137},
                                                   {"startedAt", kube::formatIso8601(now - std::chrono::seconds(50))},
                                                   {"finishedAt", kube::formatIso8601(now - std::chrono::seconds(21))}}}};
        });
    }

    // The name of a pod of the shop's web front.
    std::string webPod()
    {
        for (const auto& pod : server.objects({"", "pods"}, "shop"))
            if (std::string_view(pod.at("metadata").at("name").as_string()).starts_with("web-"))
                return std::string(pod.at("metadata").at("name").as_string());
        ADD_FAILURE() << "no web pod in shop";
        return {};
    }

    // Lets every card that waits go round once more.
    void nextRound() { gate->released = gate->waits; }
    bool allPolled(int rounds) const { return gate->waits >= rounds * 3; }

    std::shared_ptr<testing::PollGate> gate = std::make_shared<testing::PollGate>();
    std::unique_ptr<QWidget> window;
    NamespaceDashboard* dashboard = nullptr;
};

TEST_F(NamespaceDashboardTest, EveryCardShowsTheDemoNamespaceAndTheTopConsumersOpenTheirPod)
{
    connect();
    ASSERT_EQ(session->metrics().available(), true);
    show("shop");
    auto* pods = card<NamespacePodsCard>();
    auto* warnings = card<WarningEventsCard>();
    auto* restarts = card<RestartHeatmapCard>();
    auto* top = card<TopConsumersCard>();
    ASSERT_TRUE(pods && warnings && restarts && top);
    ASSERT_TRUE(waitUntil([&] { return allPolled(1); }));

    const QString summary = QString::fromStdString(expectedPodsSummary(server, "shop"));
    EXPECT_TRUE(summary.contains(QStringLiteral("running"))) << summary.toStdString();
    EXPECT_TRUE(showsText(pods, summary)) << summary.toStdString();

    // The demo's crashing API raises warnings; they are listed newest first under a counted title.
    const auto& events = warnings->model().events();
    ASSERT_TRUE(events && !events->empty());
    EXPECT_EQ(warnings->findChild<components::ui::ContentCard*>()->title(),
              QStringLiteral("Warnings \u00b7 %1").arg(events->size()));
    // Each row reads as one element: reason, object, count, age and message.
    const auto& newest = events->front();
    const QString start = QString::fromStdString(dashboard::WarningEventsModel::reasonText(newest) + ", " +
                                                 dashboard::WarningEventsModel::objectText(newest).value_or(""));
    int rows = 0;
    bool newestShown = false;
    for (auto* widget : warnings->findChildren<QWidget*>())
        if (widget->isVisibleTo(warnings) && widget->accessibleName().contains(QStringLiteral(", last "))) {
            ++rows;
            newestShown = newestShown || widget->accessibleName().startsWith(start);
        }
    EXPECT_TRUE(newestShown) << start.toStdString();
    EXPECT_EQ(rows, int(std::min<std::size_t>(events->size(), 6)));
    if (events->size() > 6) {
        EXPECT_TRUE(showsText(warnings, QString::fromStdString(dashboard::WarningEventsModel::moreText(events->size()))));
    }

    EXPECT_TRUE(restarts->model().polled());
    EXPECT_FALSE(restarts->model().lastFetchFailed());

    // Usage arrives through the metrics store's own loop, which the card keeps going.
    ASSERT_TRUE(waitUntil([&] { return !top->model().rows().empty(); }));
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(showsText(top, QStringLiteral("by CPU")));
    const auto busiest = dashboard::TopConsumersModel::topByCPU(top->model().rows()).front();
    auto* link = findByAccessibleName<components::ui::ObjectLink>(top, QString::fromStdString(busiest.name));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->toolTip(), QStringLiteral("Open ") + QString::fromStdString(busiest.name));
    screenshot(QStringLiteral("shop"));
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_TRUE(session->pendingNameSelection());
    EXPECT_EQ(session->pendingNameSelection()->name, busiest.name);
    EXPECT_EQ(session->pendingNameSelection()->namespaceName, "shop");
    EXPECT_EQ(session->selectedKind()->resource, "pods");
}

TEST_F(NamespaceDashboardTest, RestartsOfTheNamespaceShowAsDarkerCellsWithTheirTooltip)
{
    connect();
    show("shop");
    auto* restarts = card<RestartHeatmapCard>();
    ASSERT_TRUE(waitUntil([&] { return allPolled(1); }));
    // A container of the shop's web front restarts twice between two polls.
    const std::string restarted = webPod();
    restart(restarted, 2);
    nextRound();
    ASSERT_TRUE(waitUntil([&] { return allPolled(2); }));
    const auto rows = restarts->model().rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.pod.name == restarted; });
    ASSERT_NE(row, rows.end()) << "the rise of the count is recorded as restarts";
    EXPECT_EQ(row->pod.dates.size(), 2u);
    EXPECT_EQ(row->buckets[23], 2) << "both fall into the newest cell";
    ASSERT_TRUE(waitUntil([&] {
        return showsText(restarts, QString::fromStdString(
                                       dashboard::RestartHeatmapModel::rowAccessibilityLabel(row->pod.name, row->pod.dates,
                                                                                             restarts->model().now())));
    }, 2000));
    RestartCellsStrip* strip = nullptr;
    for (auto* candidate : restarts->findChildren<RestartCellsStrip*>())
        if (candidate->parentWidget()->accessibleName().startsWith(QString::fromStdString(restarted + ":")))
            strip = candidate;
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->cellHelp(23).endsWith(QStringLiteral(": 2 restarts"))) << strip->cellHelp(23).toStdString();
    EXPECT_TRUE(strip->cellHelp(0).endsWith(QStringLiteral(": no restarts")));
    EXPECT_EQ(strip->cellAt(QPoint(strip->width() - 1, 5)), 23u);
    EXPECT_EQ(strip->cellAt(QPoint(0, 5)), 0u);
    EXPECT_TRUE(restarts->findChild<components::ui::ContentCard*>()->title().startsWith(QStringLiteral("Restarts \u00b7 ")));
    screenshot(QStringLiteral("shop-restarts"));
}

TEST_F(NamespaceDashboardTest, ANamespaceWithNothingInItSaysSoOnEveryCard)
{
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"sandbox"},"status":{"phase":"Active"}})").as_object());
    connect();
    show("sandbox");
    ASSERT_TRUE(waitUntil([&] { return allPolled(1); }));
    EXPECT_TRUE(showsText(card<NamespacePodsCard>(), QStringLiteral("No pods in this namespace.")));
    EXPECT_FALSE(showsText(card<NamespacePodsCard>(), QStringLiteral("Counting pods\u2026")));
    EXPECT_TRUE(showsText(card<WarningEventsCard>(), QStringLiteral("No warnings.")));
    EXPECT_EQ(card<WarningEventsCard>()->findChild<components::ui::ContentCard*>()->title(), QStringLiteral("Warnings"));
    EXPECT_TRUE(showsText(card<RestartHeatmapCard>(), QStringLiteral("No restarts in the last 2 hours.")));
    EXPECT_EQ(card<RestartHeatmapCard>()->findChild<components::ui::ContentCard*>()->title(), QStringLiteral("Restarts"));
    EXPECT_TRUE(showsText(card<TopConsumersCard>(), QStringLiteral("Collecting the first sample\u2026")));
    screenshot(QStringLiteral("empty-namespace"));
}

TEST_F(NamespaceDashboardTest, CardsSayTheFetchFailedAndRecoverWhenTheServerAnswersAgain)
{
    connect();
    show("shop");
    auto* pods = card<NamespacePodsCard>();
    auto* warnings = card<WarningEventsCard>();
    auto* restarts = card<RestartHeatmapCard>();
    ASSERT_TRUE(waitUntil([&] { return allPolled(1); }));
    const QString summary = QString::fromStdString(expectedPodsSummary(server, "shop"));
    ASSERT_TRUE(showsText(pods, summary));
    // One restart, so that the heat map has a row to keep.
    const std::string web = webPod();
    restart(web, 1);
    nextRound();
    ASSERT_TRUE(waitUntil([&] { return allPolled(2); }));
    const auto rowsBefore = restarts->model().rows();
    ASSERT_TRUE(std::any_of(rowsBefore.begin(), rowsBefore.end(), [&](const auto& row) { return row.pod.name == web; }));
    const auto windowBefore = restarts->model().now();

    // The server drops every connection that asks for the namespace's pods or events.
    kubetest::Fault drop;
    drop.closeWithoutAnswer = true;
    server.setFault("/api/v1/namespaces/shop/pods", drop);
    server.setFault("/api/v1/namespaces/shop/events", drop);
    nextRound();
    ASSERT_TRUE(waitUntil([&] { return allPolled(3); }));
    EXPECT_TRUE(showsText(pods, QStringLiteral("Couldn't list this namespace's pods \u2014 the last fetch failed.")));
    EXPECT_FALSE(showsText(pods, summary)) << "the old chart goes with the failure";
    EXPECT_TRUE(showsText(warnings, QStringLiteral("Couldn't list this namespace's events \u2014 the last fetch failed.")));
    EXPECT_EQ(warnings->findChild<components::ui::ContentCard*>()->title(), QStringLiteral("Warnings"));
    EXPECT_TRUE(showsText(restarts, QString::fromUtf8(dashboard::RestartHeatmapModel::failureText)));
    EXPECT_EQ(restarts->model().rows(), rowsBefore) << "what was gathered stays";
    EXPECT_EQ(restarts->model().now(), windowBefore) << "the window stays at the last success";
    screenshot(QStringLiteral("shop-fetch-failed"));

    server.clearFaults();
    nextRound();
    ASSERT_TRUE(waitUntil([&] { return allPolled(4); }));
    EXPECT_TRUE(showsText(pods, QString::fromStdString(expectedPodsSummary(server, "shop"))));
    EXPECT_TRUE(warnings->model().events().has_value());
    EXPECT_FALSE(showsText(restarts, QString::fromUtf8(dashboard::RestartHeatmapModel::failureText)));
    screenshot(QStringLiteral("shop-recovered"));
}

TEST_F(NamespaceDashboardTest, AReconnectRestartsEveryCardAtOnceAndALateAnswerChangesNothing)
{
    connect();
    show("shop");
    auto* pods = card<NamespacePodsCard>();
    ASSERT_TRUE(waitUntil([&] { return allPolled(1); }));
    const auto firstKey = pods->model().taskKey();
    ASSERT_TRUE(firstKey);
    EXPECT_TRUE(firstKey->starts_with("nspods|shop|"));

    // Without a client the key ends in "-" and the card waits.
    session->bindContext("token");
    ASSERT_TRUE(waitUntil([&] { return !session->dynamicClient(); }));
    EXPECT_EQ(pods->model().taskKey(), "nspods|shop|-");
    EXPECT_TRUE(showsText(pods, QStringLiteral("Counting pods\u2026")));
    // The new client fetches at once: no gate is opened for it.
    ASSERT_TRUE(waitUntil([&] { return session->dynamicClient().has_value(); }));
    EXPECT_NE(pods->model().taskKey(), firstKey);
    EXPECT_TRUE(waitUntil([&] { return showsText(pods, QString::fromStdString(expectedPodsSummary(server, "shop"))); }));

    // A slow answer for a card that has gone is dropped without touching it.
    kubetest::Fault slow;
    slow.delayBeforeHead = std::chrono::milliseconds(600);
    server.setFault("/api/v1/namespaces/shop/pods", slow);
    const auto asked = server.requests().size();
    nextRound();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() > asked; }));
    window.reset();
    pump(1200);
}

TEST_F(NamespaceDashboardTest, MovingTheDashboardAsARedrawDoesNeitherRestartsNorRepeatsItsPolls)
{
    connect();
    show("shop");
    auto* pods = card<NamespacePodsCard>();
    ASSERT_TRUE(waitUntil([&] { return allPolled(1); }));
    ASSERT_TRUE(waitUntil([&] { return showsText(pods, QString::fromStdString(expectedPodsSummary(server, "shop"))); }));
    // The gated cards read the namespace's own lists: those are what a restart repeats (the usage card
    // polls the metrics on its own clock, the session its own paths).
    const auto cardRequests = [&] {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.path.starts_with("/api/v1/namespaces/shop/"))
                ++count;
        return count;
    };
    const auto asked = cardRequests();

    // The overview's redraw moves the dashboard into a new column: it is hidden and shown again at once.
    auto* column = new QWidget(window.get());
    auto* layout = new QVBoxLayout(column);
    dashboard->setParent(column);
    layout->addWidget(dashboard);
    window->layout()->addWidget(column);
    column->show();
    pump(300);
    EXPECT_FALSE(showsText(pods, QStringLiteral("Counting pods\u2026")));
    EXPECT_EQ(cardRequests(), asked) << "the cards polled again for a move";

    // Really hidden, the cards stop; shown again, they poll at once.
    column->hide();
    pump(100);
    column->show();
    ASSERT_TRUE(waitUntil([&] { return cardRequests() > asked; }));
}

TEST_F(NamespaceDashboardTest, WithoutTheMetricsApiTheTopConsumersCardTakesNoRoom)
{
    server.setMetricsState(kubetest::MetricsState::notInstalled);
    connect();
    ASSERT_EQ(session->metrics().available(), false);
    show("shop");
    ASSERT_TRUE(waitUntil([&] { return allPolled(1); }));
    auto* top = card<TopConsumersCard>();
    EXPECT_FALSE(top->isVisibleTo(window.get()));
    EXPECT_EQ(top->model().taskKey(), std::nullopt) << "no polling for a card that is not there";
    EXPECT_TRUE(card<NamespacePodsCard>()->isVisible());
    screenshot(QStringLiteral("shop-without-metrics"));
}

} // namespace
} // namespace dorvane::test
