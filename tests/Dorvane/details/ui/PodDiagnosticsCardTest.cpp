/*
 * Checks how the diagnostics card and the volume row lay out their content once they sit in a real
 * window. Each test builds a widget, hosts it at a fixed width and then reads back accessible
 * names, label texts and heights. Where height matters, the window is first resized to its height
 * for that width and events are processed, because geometry read earlier would be stale. The card
 * tests follow one set of issues from the short summary into the collapsible group that lists them
 * in full.
 */
#include "Dorvane/details/ui/PodDiagnosticsCard.h"

#include "Dorvane/components/ui/LineLimitedLabel.h"
#include "Dorvane/details/ui/DisclosureGroup.h"
#include "Dorvane/details/ui/PodVolumeRow.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace dorvane::details::ui {
namespace {

using components::StatusSeverity;
using components::ui::LineLimitedLabel;
using namespace dorvane::test;

// Must stay long enough to need more than two lines at a width of 460: the card test expects it
// cut in the summary and taller than two lines in the expanded group.
const std::string longMessage =
    "0/3 nodes are available: 1 node(s) had untolerated taint {node-role.kubernetes.io/control-plane: }, "
    "2 Insufficient memory. preemption: 0/3 nodes are available: 1 Preemption is not helpful for scheduling, "
    "2 No preemption victims found for incoming pod.";

// Two issues share the Container prefix so that the summary has something to leave out. Container
// b is both the first and the more severe of the two, so the expected summary does not tell which
// of these decides.
std::vector<PodDiagnostics::Issue> sampleIssues()
{
    return {{"Container:b", "Container b: CrashLoopBackOff", "back-off 5m0s restarting failed container",
             StatusSeverity::error},
            {"Container:a", "Container a: Not ready", "", StatusSeverity::warning},
            {"condition:PodScheduled", "PodScheduled: Unschedulable", longMessage, StatusSeverity::warning},
            {"event", "Warning event: FailedScheduling", longMessage, StatusSeverity::warning}};
}

TEST(PodDiagnosticsCard, NoIssuesShowNothing)
{
    uiApplication();
    auto* card = new PodDiagnosticsCard({});
    auto window = host(card, 420);
    // The card test below sees a visible card through the same host call, so being hidden here
    // comes from the empty issue list.
    EXPECT_FALSE(card->isVisible());
}

TEST(PodDiagnosticsCard, TheSummaryKeepsOneIssuePerKindAndTheGroupHoldsThemAll)
{
    uiApplication();
    auto* card = new PodDiagnosticsCard(sampleIssues());
    auto window = host(card, 460);
    window->resize(460, window->heightForWidth(460));
    QApplication::processEvents();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), "Needs attention");
    auto* all = findByAccessibleName<details::ui::DisclosureGroup>(card, "All diagnostics");
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->isExpanded());
    EXPECT_EQ(all->toggle()->text(), "All diagnostics (4)");
    // Summary: b (not a), the condition, the event.
    std::vector<QString> summary;
    // Only direct children count, because the group's own rows carry accessible names as well.
    // Labels, unnamed widgets and the group itself are skipped, which leaves the summary rows in
    // child order.
    for (auto* row : card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QLabel*>(row) && !row->accessibleName().isEmpty() && row != all)
            summary.push_back(row->accessibleName());
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[0], "Container b: CrashLoopBackOff. back-off 5m0s restarting failed container");
    EXPECT_TRUE(summary[1].startsWith("PodScheduled: Unschedulable. 0/3 nodes"));
    EXPECT_TRUE(summary[2].startsWith("Warning event: FailedScheduling. "));

    // A compact message stops after two lines with an ellipsis; its tooltip holds all of it.
    auto* compact = findByAccessibleName<QWidget>(card, QString::fromStdString("PodScheduled: Unschedulable. " + longMessage));
    ASSERT_NE(compact, nullptr);
    auto labels = compact->findChildren<LineLimitedLabel*>();
    // The row's first label is the title and the second the message. The test reaches the message
    // by this index, so adding or reordering labels in the row breaks it.
    ASSERT_EQ(labels.size(), 2);
    auto* message = labels[1];
    EXPECT_TRUE(message->text().endsWith(QChar(0x2026))) << message->text().toStdString();
    EXPECT_EQ(message->toolTip().toStdString(), longMessage);
    // Two line spacings plus two pixels of slack bound the height from above. The next check
    // bounds it from below, so the label can neither grow a third line nor clip its second.
    EXPECT_LE(message->height(), 2 * message->fontMetrics().lineSpacing() + 2);
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "no line is cut";
    saveInBothAppearances(window.get(), "details", "pod-diagnostics-card");

    // Expanding changes the height the content needs, so the window is sized and laid out again
    // before the rows are measured.
    QTest::mouseClick(all->toggle(), Qt::LeftButton);
    window->resize(460, window->heightForWidth(460));
    QApplication::processEvents();
    const auto full = all->findChildren<QWidget*>();
    int shownInFull = 0;
    for (auto* row : full) {
        // The search covers descendants at every depth, so the row is picked by its full
        // accessible name, and the counter proves that exactly one matched. Without the counter, a
        // missing row would let the loop pass unchecked.
        if (row->accessibleName() == QString::fromStdString("PodScheduled: Unschedulable. " + longMessage)) {
            auto* text = row->findChildren<LineLimitedLabel*>()[1];
            EXPECT_EQ(text->text().toStdString(), longMessage);
            EXPECT_GT(text->height(), 2 * text->fontMetrics().lineSpacing());
            ++shownInFull;
        }
    }
    EXPECT_EQ(shownInFull, 1);
    saveInBothAppearances(window.get(), "details", "pod-diagnostics-card-expanded");
}

// The same issue is shown twice and only its message differs, so the message alone decides whether
// the group appears.
TEST(PodDiagnosticsCard, OneIssueShowsTheGroupOnlyWhenItHasAMessage)
{
    uiApplication();
    const PodDiagnostics::Issue bare{"Container:web", "Container web: Not ready", "", StatusSeverity::warning};
    auto* without = new PodDiagnosticsCard({bare});
    auto window = host(without, 420);
    EXPECT_EQ(findByAccessibleName<details::ui::DisclosureGroup>(without, "All diagnostics"), nullptr);
    auto withMessage = bare;
    withMessage.message = "Readiness probe failed";
    auto* with = new PodDiagnosticsCard({withMessage});
    auto other = host(with, 420);
    auto* all = findByAccessibleName<details::ui::DisclosureGroup>(with, "All diagnostics");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->toggle()->text(), "All diagnostics (1)");
}

TEST(PodVolumeRow, StandsInARowWhenItFitsAndStacksWhenItDoesNot)
{
    uiApplication();
    auto* row = new PodVolumeRow("kube-api-access-x7k2p", "Projected", "3 sources");
    EXPECT_EQ(row->accessibleName(), "Volume kube-api-access-x7k2p, Projected, 3 sources");
    auto window = host(row, 460);
    EXPECT_FALSE(row->isStacked());
    auto* narrow = new PodVolumeRow("config-volume", "ConfigMap", "shop-settings-v2");
    auto small = host(narrow, 200);
    small->resize(200, small->heightForWidth(200));
    QApplication::processEvents();
    EXPECT_LE(small->width(), 200) << "the row gives way to a narrow column";
    EXPECT_TRUE(narrow->isStacked());
    int stacked = 0;
    for (auto* label : narrow->findChildren<QLabel*>())
        stacked += label->sizeHint().height();
    // The hinted heights of all labels are added up as if each stood on its own line. A row
    // shorter than that sum would overlap or clip them.
    EXPECT_GE(narrow->height(), stacked) << "every text has its line";
}

} // namespace
} // namespace dorvane::details::ui
