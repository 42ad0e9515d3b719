/*
 * Checks the sizes, texts, accessible names and callbacks of the small display blocks: stat cells,
 * links, banners, pills, capacity bars and sparklines. Apart from the capacity bar, which is
 * measured on its own, the widgets go through host, which places them in a shown window with a
 * margin of 16 on each side, so a widget filling a 420 window is 388 wide. That window owns
 * everything put into it, and the raw pointers are valid only while it lives. Many tests also save
 * a picture for a person to look at; the expectations do not depend on it.
 */
#include "Dorvane/components/ui/CapacityBar.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/SparklineChart.h"
#include "Dorvane/components/ui/StatCell.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/TagPill.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/WriteWarningsBanner.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/components/ui/Screenshots.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace dorvane::components;
using namespace dorvane::components::ui;
using namespace dorvane::test;

// Covers a value short enough for the minimum to apply, one that needs more room, and a cell
// without a title.
TEST(StatCell, IsAtLeast64WideAndReadsAsOneElement)
{
    uiApplication();
    auto* small = new StatCell(QStringLiteral("Pods"), QStringLiteral("3"));
    auto* wide = new StatCell(QStringLiteral("Requested"), QStringLiteral("12345678 millicores"));
    auto* unnamed = new StatCell(QString(), QStringLiteral("7"));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    for (auto* cell : {small, wide, unnamed})
        layout->addWidget(cell);
    // The stretch takes up the spare width, so each cell keeps the width it asks for and the
    // minimum can be measured.
    layout->addStretch(1);
    auto window = host(row, 480);
    EXPECT_EQ(small->width(), StatCell::minimumWidth);
    EXPECT_GT(wide->width(), StatCell::minimumWidth);
    EXPECT_EQ(small->accessibleName(), QStringLiteral("Pods: 3"));
    // An empty title keeps the separator, so the name starts with a colon.
    EXPECT_EQ(unnamed->accessibleName(), QStringLiteral(": 7"));
    // Finding the cell through the window shows that its name is reachable from outside, and
    // comparing pointers shows that it is the cell itself and not a part of it.
    EXPECT_EQ(findByAccessibleName(window.get(), QStringLiteral("Requested: 12345678 millicores")), wide);
    saveScreenshot(window.get(), "components", "stat-cells");
}

TEST(ObjectLink, ShortensItsTitleAndCallsItsActionOnce)
{
    uiApplication();
    int pressed = 0;
    const QString title = QStringLiteral("deployments.apps/checkout-service-with-a-rather-long-name");
    // The action captures the counter by reference; the counter is declared before the window and
    // so outlives the link.
    auto* link = new ObjectLink(title, [&] { ++pressed; });
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(link);
    auto window = host(row, 200);
    // Fixes the width below what the title needs, so that the link has to shorten it whatever the
    // layout would have given.
    link->setFixedWidth(150);
    EXPECT_NE(link->displayedText(), title);
    EXPECT_TRUE(link->displayedText().endsWith(QChar(0x2026)));
    // The accessible name keeps the full title although the display is cut.
    EXPECT_EQ(link->accessibleName(), title);
    // Clicks 4 pixels from the trailing edge, so the link must react across its whole width and
    // not just at its start.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(link->width() - 4, link->height() / 2));
    EXPECT_EQ(pressed, 1);
    // Names that differ at their end (pods of one owner) keep both ends when shortened in the middle.
    link->setElideMode(Qt::ElideMiddle);
    EXPECT_TRUE(link->displayedText().startsWith(QStringLiteral("deploy")));
    EXPECT_TRUE(link->displayedText().endsWith(QStringLiteral("name")));
    EXPECT_TRUE(link->displayedText().contains(QChar(0x2026)));
    // Goes back to cutting at the end, so the saved picture shows that form.
    link->setElideMode(Qt::ElideRight);
    saveScreenshot(window.get(), "components", "object-link");
}

// Inline and block form differ in padding, 8 against 12, and in spacing, 4 against 8. Switching
// between them must keep the severity and the same content widget.
TEST(StatusBanner, SpansTheWidthAndSwitchesOnlyItsMetrics)
{
    uiApplication();
    auto* text = new TokenLabel(QStringLiteral("Short"), DesignTokens::caption(), SystemColor::primary);
    auto* banner = new StatusBanner(StatusSeverity::warning, true, text);
    auto window = host(banner, 420);
    // The window's width less host's margin of 16 on either side.
    EXPECT_EQ(banner->width(), 420 - 32);
    EXPECT_LT(text->geometry().left(), 40); // content at the leading edge
    EXPECT_EQ(banner->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
    EXPECT_EQ(banner->layout()->spacing(), 4);
    banner->setInline(false);
    EXPECT_EQ(banner->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    EXPECT_EQ(banner->layout()->spacing(), 8);
    EXPECT_EQ(banner->severity(), StatusSeverity::warning);
    EXPECT_EQ(banner->content(), text);
}

// A message that wraps uses the banner's whole width, alone or beside a button, rather than
// wrapping at a width of its own.
TEST(StatusBanner, WrappedTextTakesTheBannersWidth)
{
    uiApplication();
    const QString message = QStringLiteral(
        "HTTP 403: pods \"shop-web\" is forbidden: User \"viewer\" cannot get resource \"pods\" in API group \"\" "
        "in the namespace \"default\"");
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* alone = new TokenLabel(message, DesignTokens::caption(), SystemColor::primary);
    alone->setWordWrap(true);
    auto* plain = new StatusBanner(StatusSeverity::warning, false, alone);
    layout->addWidget(plain);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    auto* beside = new TokenLabel(message, DesignTokens::caption(), SystemColor::primary, body);
    beside->setWordWrap(true);
    // The stretch factor gives the label all the width that the button leaves over.
    row->addWidget(beside, 1);
    auto* button = new QPushButton(QStringLiteral("Retry"), body);
    row->addWidget(button);
    auto* withButton = new StatusBanner(StatusSeverity::warning, false, body);
    layout->addWidget(withButton);
    // A failure's banner made before there is a failure: its label gets the text later.
    auto* later = new TokenLabel({}, DesignTokens::caption(), SystemColor::primary);
    later->setWordWrap(true);
    auto* filledLater = new StatusBanner(StatusSeverity::warning, false, later);
    layout->addWidget(filledLater);
    // The text arrives after the label is already inside the banner, yet before the window is laid
    // out, so the banner must pick up the changed size of its content.
    later->setText(message);
    auto window = host(column, 640);
    // The width a block banner may spend on anything but its content: padding on both sides, the
    // spacing after the symbol, and an allowance for the symbol.
    const int symbolAndPadding = 2 * StatusBanner::blockPadding + StatusBanner::blockSpacing + 24;
    // A lower bound is enough here: a label that wraps at a narrower width of its own falls short
    // of it.
    EXPECT_GE(alone->width(), plain->width() - symbolAndPadding);
    EXPECT_GE(body->width(), withButton->width() - symbolAndPadding);
    EXPECT_GE(later->width(), filledLater->width() - symbolAndPadding);
    // QRect's right() is left plus width minus one, so a button flush with the edge gives body
    // width minus 1; the bound leaves one more pixel of tolerance.
    EXPECT_GE(button->geometry().right(), body->width() - 2) << "the button stands at the trailing edge";
    saveInBothAppearances(window.get(), "components", "status-banner-wrapped");
}

// Has no expectations of its own: it builds and draws each severity in each appearance and saves
// one picture per appearance.
TEST(StatusBanner, EverySeverityInBothFormsAndAppearances)
{
    uiApplication();
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setSpacing(8);
        const std::pair<StatusSeverity, const char*> rows[] = {
            {StatusSeverity::ok, "All replicas are available."},
            {StatusSeverity::progressing, "Rolling out revision 7."},
            {StatusSeverity::warning, "2 of 3 replicas are ready."},
            {StatusSeverity::error, "Back-off restarting failed container."},
            {StatusSeverity::terminating, "Waiting for finalizers."},
            {StatusSeverity::inactive, "Completed."},
            {StatusSeverity::unknown, "No status reported."},
        };
        // Flips after each row, so rows one, three, five and seven are inline and the others are
        // blocks.
        bool isInline = true;
        for (const auto& [severity, message] : rows) {
            auto* text = new TokenLabel(QString::fromUtf8(message), DesignTokens::callout(), SystemColor::primary);
            layout->addWidget(new StatusBanner(severity, isInline, text));
            isInline = !isInline;
        }
        // Created inside the loop, so each window and its banners are destroyed before the next
        // appearance is built.
        auto window = host(column, 420, appearance);
        saveScreenshot(window.get(), "components", QStringLiteral("status-banners-%1").arg(appearanceName(appearance)));
    }
}

TEST(TagPill, PadsItsText)
{
    uiApplication();
    auto* pill = new TagPill(QStringLiteral("v1.29"));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->addWidget(pill);
    layout->addWidget(new TagPill(QStringLiteral("control-plane")));
    // Without the stretch the pills would share the spare width and the measurement below would
    // fail.
    layout->addStretch(1);
    auto window = host(row, 260);
    // The whole text, 4 on each side, and no more than a pixel of rounding beyond that.
    const int text = pill->fontMetrics().horizontalAdvance(QStringLiteral("v1.29"));
    EXPECT_GE(pill->width(), text + 8);
    EXPECT_LE(pill->width(), text + 9);
    EXPECT_EQ(pill->contentsMargins(), QMargins(4, 1, 4, 1));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("v1.29"));
    saveScreenshot(window.get(), "components", "tag-pills");
}

// The heading is singular for one warning and plural for three and for none. Repeated warnings are
// listed as often as they occur, in the order given.
TEST(WriteWarningsBanner, ListsEveryWarningAndOnlyCallsDismiss)
{
    uiApplication();
    struct Case {
        std::vector<std::string> warnings;
        const char* heading;
    };
    const Case cases[] = {
        {{"spec.template.spec.containers[0].resources: deprecated"}, "The server returned a warning:"},
        {{"a", "b", "a"}, "The server returned 3 warnings:"},
        {{}, "The server returned 0 warnings:"},
    };
    for (const auto& c : cases) {
        // Starts from zero for each banner, so the later check counts the clicks of that banner
        // alone.
        int dismissed = 0;
        auto* banner = new WriteWarningsBanner(c.warnings, [&] { ++dismissed; });
        auto window = host(banner, 420);
        EXPECT_EQ(banner->accessibleName(), QString::fromUtf8(c.heading));
        const auto labels = banner->findChildren<TokenLabel*>();
        // One label more than there are warnings: the first is not a warning, which is why the
        // loop below reads from index 1.
        ASSERT_EQ(labels.size(), qsizetype(c.warnings.size() + 1)) << c.heading;
        for (std::size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_EQ(labels[qsizetype(i + 1)]->text(), QString::fromStdString(c.warnings[i]));
        QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
        EXPECT_EQ(dismissed, 1);
        EXPECT_TRUE(banner->isVisible()); // the embedding view decides when it goes
    }
}

TEST(WriteWarningsBanner, ALongWarningWrapsAndKeepsTheControlsOnTop)
{
    uiApplication();
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        const std::string longWarning =
            "metadata.finalizers: \"example.com/cleanup\": prefer a domain-qualified finalizer name to avoid accidental "
            "conflicts with other finalizer writers; spec.template.spec.containers[0].image: the tag latest is "
            "discouraged because it makes rollbacks and reproducible deployments much harder";
        // The second, short warning shows that the list goes on below a wrapped one.
        auto* banner = new WriteWarningsBanner({longWarning, "autoscaling/v2beta2 is deprecated"}, [] {});
        auto window = host(banner, 420, appearance);
        EXPECT_LT(banner->dismissButton()->geometry().top(), 20);
        const auto labels = banner->findChildren<TokenLabel*>();
        // The heading and two warnings; the next line needs index 1 to exist.
        ASSERT_EQ(labels.size(), 3);
        // More than two line heights means that the warning was wrapped onto at least a third line
        // rather than cut.
        EXPECT_GT(labels[1]->height(), 2 * labels[1]->fontMetrics().lineSpacing());
        saveScreenshot(window.get(), "components", QStringLiteral("write-warnings-%1").arg(appearanceName(appearance)));
    }
}

TEST(CapacityBar, FillIsClampedAndNeverNarrowerThanEight)
{
    uiApplication();
    struct Case {
        std::optional<double> fraction;
        std::optional<double> tick;
        std::optional<double> fillWidth;
        std::optional<double> tickLeft;
    };
    // On a bar 200 wide, half gives 100, 1.25 is clamped to 200, and both 0 and -1 give the least
    // width of 8. The tick's left edge runs from 0 to 198, so 0.25 lands at 49.5 and 1.5 stops at
    // 198, still inside the bar. A missing fraction or tick yields no rectangle at all, which is
    // not the same as zero.
    const Case cases[] = {
        {0.0, std::nullopt, 8, std::nullopt},
        {0.5, 0.25, 100, 0.25 * 198},
        {1.25, 1.5, 200, 198},
        {-1.0, -1.0, 8, 0},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        CapacityBar bar(c.fraction, c.tick);
        bar.resize(200, CapacityBar::barHeight);
        // Maps the rectangle to an optional width, so that a missing rectangle compares equal to
        // an expected missing value instead of being dereferenced.
        EXPECT_EQ(bar.fillRect() ? std::optional(bar.fillRect()->width()) : std::nullopt, c.fillWidth);
        EXPECT_EQ(bar.tickRect() ? std::optional(bar.tickRect()->left()) : std::nullopt, c.tickLeft);
        EXPECT_EQ(bar.height(), 8);
    }
}

// The samples lie 0, 15, 30 and 120 seconds from the start, unevenly on purpose: spacing the
// points by index would put the second at a third of the width instead of an eighth.
TEST(SparklineChart, DrawsPointsWhereTheirTimesAndValuesSay)
{
    uiApplication();
    SparklineHistory history;
    const auto at = [](int seconds) { return dorvane::kube::Timestamp(std::chrono::seconds(1800000000 + seconds)); };
    history.add({at(0), {100000000, 0}});
    history.add({at(15), {300000000, 0}});
    history.add({at(30), {200000000, 0}});
    history.add({at(120), {50000000, 0}}); // a long gap before the last sample
    auto* chart = new SparklineChart;
    chart->setPoints(history.chartPoints(SparklineHistory::Metric::cpu));
    auto window = host(chart, 232);
    // 232 less host's two margins of 16.
    ASSERT_EQ(chart->width(), 200);
    EXPECT_EQ(chart->height(), SparklineChart::chartHeight);
    const auto drawn = chart->drawnPoints();
    ASSERT_EQ(drawn.size(), 4u);
    const double left = drawn[0].x(), right = drawn[3].x();
    // 15 of 120 seconds is 0.125 of the way, and 30 of 120 is 0.25.
    EXPECT_NEAR(drawn[1].x() - left, (right - left) * 0.125, 0.01);
    EXPECT_NEAR(drawn[2].x() - left, (right - left) * 0.25, 0.01);
    // y grows downwards, so the larger value has the smaller y.
    EXPECT_LT(drawn[1].y(), drawn[2].y()); // 300m sits higher than 200m
    EXPECT_GT(drawn[1].y(), 0);             // below the top: the scale leaves headroom
    // Every pixel of the chart is drawn from the points: the right edge holds the newest dot.
    const QImage image = chart->grab().toImage();
    // Drawn points are in logical pixels while the grabbed image is in device pixels, so on a
    // scaled display the position has to be multiplied.
    const QPoint dot = drawn[3].toPoint() * chart->devicePixelRatioF();
    // The corner pixel serves as the background; a chart that drew nothing at the newest point
    // would have the same colour in both places.
    EXPECT_NE(image.pixelColor(dot), image.pixelColor(QPoint(1, 1)));
    saveScreenshot(window.get(), "components", "sparkline-gap");
}
