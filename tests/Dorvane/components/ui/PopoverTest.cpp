#include "Dorvane/components/ui/Popover.h"

#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using dorvane::components::ui::Popover;

TEST(Popover, GoesBelowTheAnchorAboveItOrAgainstTheScreensBottom)
{
    const QRect area(0, 0, 1000, 800);
    struct Case {
        const char* name;
        QRect anchor;
        QSize size;
        QPoint expected;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"room below: centred under the anchor", {400, 100, 40, 20}, {200, 300}, {320, 120}},
             {"no room below: above the anchor", {400, 700, 40, 20}, {200, 300}, {320, 400}},
             {"room neither way: against the bottom", {400, 300, 40, 20}, {200, 600}, {320, 200}},
             {"taller than the screen: at its top", {400, 300, 40, 20}, {200, 900}, {320, 0}},
             {"at the right edge: pulled inside", {980, 100, 20, 20}, {200, 100}, {800, 120}},
             {"at the left edge: pulled inside", {0, 100, 20, 20}, {200, 100}, {0, 120}},
             {"exactly fits below", {400, 480, 40, 20}, {200, 300}, {320, 500}},
         }) {
        EXPECT_EQ(Popover::placement(c.anchor, c.size, area), c.expected) << c.name;
    }
    // A screen that does not start at the origin (a second monitor, a panel on top).
    EXPECT_EQ(Popover::placement({1500, 1040, 40, 20}, {200, 300}, {1000, 30, 1000, 1050}), QPoint(1420, 740));
}

TEST(Popover, ATallFormNearTheScreensBottomStaysOnTheScreenAlsoWhenItGrows)
{
    dorvane::test::uiApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addStretch();
    auto* anchor = new QPushButton("Taints", &window);
    layout->addWidget(anchor);
    const QRect area = window.screen()->availableGeometry();
    window.setGeometry(area.left() + 40, area.bottom() - 200, 300, 180);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    Popover popover(anchor);
    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    for (int i = 0; i < 6; ++i)
        rows->addWidget(new QPushButton(QString("Row %1").arg(i), form));
    popover.setContent(form);
    popover.open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(popover.frameGeometry())) << "opened inside the screen";

    for (int i = 0; i < 12; ++i)
        rows->addWidget(new QPushButton(QString("Added %1").arg(i), form));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GT(popover.height(), 200);
    EXPECT_TRUE(area.contains(popover.frameGeometry())) << "grown inside the screen";
}
