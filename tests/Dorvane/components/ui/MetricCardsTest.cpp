#include "Dorvane/components/ui/CapacityBar.h"
#include "Dorvane/components/ui/MetricsSparklineCard.h"
#include "Dorvane/components/ui/NodePressureCard.h"
#include "Dorvane/components/ui/SparklineChart.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "tests/Dorvane/components/PollGate.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"

#include <boost/json/parse.hpp>

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace dorvane;
using namespace dorvane::components;
using namespace dorvane::components::ui;
using namespace dorvane::test;

namespace {

constexpr const char* nodePath = "/apis/metrics.k8s.io/v1beta1/nodes/node-1";

boost::json::object pod(const std::string& name, const std::string& cpu, const std::string& memory)
{
    return boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
                              R"(","namespace":"default"},"spec":{"nodeName":"node-1","containers":[{"name":"app",
                              "image":"app","resources":{"requests":{"cpu":")" + cpu + R"(","memory":")" + memory +
                              R"("}}}]},"status":{"phase":"Running"}})")
        .as_object();
}

bool showsText(QWidget* root, const QString& text)
{
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && label->text() == text)
            return true;
    return false;
}

} // namespace

class MetricCardsTest : public UiSessionBench {
protected:
    MetricCardsTest()
    {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"node-1"}})").as_object());
    }

    // The cards in a window of the appearance, as the node detail stacks them.
    QWidget* show(QWidget* card, Appearance appearance = Appearance::light)
    {
        window = std::make_unique<QWidget>();
        applyAppearance(window.get(), appearance);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(16, 16, 16, 16);
        card->setParent(window.get());
        layout->addWidget(card);
        layout->addStretch(1);
        window->resize(560, 260);
        window->show();
        return card;
    }

    void nextRound()
    {
        ++gate->released;
        const int target = gate->waits + 1;
        ASSERT_TRUE(waitUntil([&] { return gate->waits == target; }));
        pump(50);
    }

    MetricsSparklineModel::Environment environment()
    {
        auto environment = MetricsSparklineModel::Environment::standard();
        environment.sleep = dorvane::testing::PollGate::sleep(gate);
        return environment;
    }

    std::unique_ptr<QWidget> window;
    std::shared_ptr<dorvane::testing::PollGate> gate = std::make_shared<dorvane::testing::PollGate>();
};

TEST_F(MetricCardsTest, TheUsageCardShowsItsStates)
{
    connect();
    server.setFault(nodePath, kubetest::Fault::withStatus(200, R"({"metadata":{"name":"node-1"},
        "timestamp":"2026-12-15T10:15:00Z","usage":{"cpu":"250m","memory":"131072Ki"}})"));
    auto* card = static_cast<MetricsSparklineCard*>(
        show(new MetricsSparklineCard(session->metricsPollSource(), MetricsSparklineModel::Target::node("node-1"), nullptr, environment())));
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(showsText(card, QStringLiteral("Live usage")));
    ASSERT_TRUE(waitUntil([&] { return gate->waits == 1; }));
    pump(50);
    ASSERT_NE(findByAccessibleName(card, QStringLiteral("CPU now 250m, 1 samples since %1")
                                             .arg(QString::fromStdString(SparklineHistory::shortTime(
                                                 card->model().history().points().front().timestamp)))),
              nullptr);
    EXPECT_TRUE(showsText(card, QStringLiteral("250m")));
    EXPECT_TRUE(showsText(card, QStringLiteral("128Mi")));

    server.setFault(nodePath, kubetest::Fault::withStatus(200, R"({"metadata":{"name":"node-1"},
        "timestamp":"2026-12-15T10:15:15Z","usage":{"cpu":"310m","memory":"150000Ki"}})"));
    nextRound();
    server.setFault(nodePath, kubetest::Fault::withStatus(200, R"({"metadata":{"name":"node-1"},
        "timestamp":"2026-12-15T10:15:30Z","usage":{"cpu":"120m","memory":"140000Ki"}})"));
    nextRound();
    EXPECT_EQ(card->model().history().points().size(), 3u);
    saveInBothAppearances(window.get(), "components", "usage-live");

    server.setFault(nodePath, kubetest::Fault::withStatus(503, R"({"kind":"Status","code":503})"));
    nextRound();
    EXPECT_TRUE(card->model().lastFetchFailed());
    EXPECT_TRUE(showsText(card, QStringLiteral("\u2014")));
    EXPECT_EQ(card->findChildren<SparklineChart*>().size(), 2);
    saveInBothAppearances(window.get(), "components", "usage-stale");

    // Metrics going away removes the card; coming back starts an empty history.
    session->metrics().setAvailable(false);
    pump(20);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->model().taskKey(), std::nullopt);
}

TEST_F(MetricCardsTest, TheUsageCardWaitsThenTellsOfNoData)
{
    connect();
    // The first answer comes late, so the card is seen waiting for it first.
    auto late = kubetest::Fault::withStatus(404, R"({"kind":"Status","code":404})");
    late.delayBeforeHead = std::chrono::milliseconds(1500);
    server.setFault("/apis/metrics.k8s.io/v1beta1/namespaces/default/pods/web-0", late);
    auto* card = static_cast<MetricsSparklineCard*>(
        show(new MetricsSparklineCard(session->metricsPollSource(), MetricsSparklineModel::Target::pod("default", "web-0"), nullptr, environment())));
    EXPECT_TRUE(showsText(card, QStringLiteral("Collecting the first sample\u2026")));
    saveInBothAppearances(window.get(), "components", "usage-waiting");
    ASSERT_TRUE(waitUntil([&] { return card->model().lastFetchFailed(); }));
    pump(30);
    EXPECT_TRUE(showsText(card, QStringLiteral("No usage reported \u2014 the object may be too new for metrics-server, or "
                                               "the last fetch failed.")));
    saveInBothAppearances(window.get(), "components", "usage-no-data");
}

TEST_F(MetricCardsTest, ThePressureCardShowsRequestsAgainstCapacity)
{
    server.seed(pod("a", "1500m", "1Gi"));
    server.seed(pod("b", "1", "2Gi"));
    server.setNodeUsage("node-1", "1200m", "3Gi");
    connect();
    auto* card = static_cast<NodePressureCard*>(show(new NodePressureCard(
        session->metricsPollSource(), "node-1", NodePressureModel::Allocatable{"4", "8Gi", "110"}, nullptr,
        dorvane::testing::PollGate::sleep(gate))));
    ASSERT_TRUE(waitUntil([&] { return gate->waits == 1; }));
    pump(50);
    EXPECT_TRUE(showsText(card, QStringLiteral("Scheduling pressure")));
    EXPECT_TRUE(showsText(card, QStringLiteral("live")));
    ASSERT_NE(findByAccessibleName(card, QStringLiteral("CPU: requested 2500m of 4000m allocatable, 62%; live usage "
                                                        "1200m, 30%")),
              nullptr);
    ASSERT_NE(findByAccessibleName(card, QStringLiteral("Pods: requested 2 of 110 allocatable, 1%")), nullptr);
    const auto bars = card->findChildren<CapacityBar*>();
    ASSERT_EQ(bars.size(), 3);
    EXPECT_TRUE(bars[0]->tickRect().has_value());
    EXPECT_FALSE(bars[2]->tickRect().has_value());
    saveInBothAppearances(window.get(), "components", "pressure");

    server.setFault("/api/v1/pods", kubetest::Fault::withStatus(500, R"({"kind":"Status","code":500})"));
    nextRound();
    EXPECT_TRUE(showsText(card, QStringLiteral("Couldn't list this node's pods \u2014 the last fetch failed.")));
    EXPECT_TRUE(card->findChildren<CapacityBar*>().isEmpty() ||
                !card->findChildren<CapacityBar*>().front()->isVisibleTo(card));
    saveInBothAppearances(window.get(), "components", "pressure-failed");
}

TEST_F(MetricCardsTest, ThePressureCardWithoutMetricsOrCapacity)
{
    server.setMetricsState(kubetest::MetricsState::notInstalled);
    server.seed(pod("a", "250m", "512Mi"));
    connect();
    auto* card = static_cast<NodePressureCard*>(show(new NodePressureCard(
        session->metricsPollSource(), "node-1", NodePressureModel::Allocatable{"abc", "16Gi", std::nullopt}, nullptr,
        dorvane::testing::PollGate::sleep(gate))));
    ASSERT_TRUE(waitUntil([&] { return gate->waits == 1; }));
    pump(50);
    EXPECT_FALSE(showsText(card, QStringLiteral("live")));
    EXPECT_TRUE(showsText(card, QStringLiteral("abc")));
    ASSERT_NE(findByAccessibleName(card, QStringLiteral("CPU: requested 250m")), nullptr);
    const auto bars = card->findChildren<CapacityBar*>();
    ASSERT_EQ(bars.size(), 3);
    EXPECT_FALSE(bars[0]->fillRect().has_value()); // only the track
    EXPECT_FALSE(bars[2]->fillRect().has_value());
    saveInBothAppearances(window.get(), "components", "pressure-no-metrics");
}
