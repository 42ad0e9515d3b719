#include "Dorvane/tables/ui/SafetyLevelToolbarButton.h"

#include "tests/Dorvane/tables/ui/TableViewFixture.h"

#include <QActionGroup>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>

namespace dorvane::tables::ui {
namespace {

using SafetyLevelToolbarButtonTest = testing::TableViewFixture;
using testing::runUntil;

TEST_F(SafetyLevelToolbarButtonTest, ShowsAndChangesTheLevelOfTheContext)
{
    auto* button = new SafetyLevelToolbarButton(*session);
    view.reset(button);
    button->show();
    EXPECT_EQ(button->text(), "Guarded");
    EXPECT_TRUE(button->toolTip().startsWith("Safety level for admin. "));
    QMenu* menu = button->menu();
    ASSERT_TRUE(menu);
    Q_EMIT menu->aboutToShow();
    QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 4);
    EXPECT_EQ(actions.front()->text(), "Context admin"); // the section header
    QAction* relaxed = nullptr;
    for (QAction* action : actions)
        if (action->text() == "Relaxed")
            relaxed = action;
    ASSERT_TRUE(relaxed);
    relaxed->trigger();
    EXPECT_EQ(session->safetyLevel(), SafetyLevel::relaxed);
    EXPECT_EQ(button->text(), "Relaxed");
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menu->actions().back()->text(), "Destructive actions confirm once; Alt-click bypasses the confirm.");
    EXPECT_EQ(defaults->textValue("dorvane.safetyLevel.admin"), "relaxed");
    // Every level change rebuilds the menu; its one exclusive group stays one.
    for (SafetyLevel level : {SafetyLevel::guarded, SafetyLevel::relaxed, SafetyLevel::guarded})
        session->setSafetyLevel(level);
    EXPECT_EQ(menu->findChildren<QActionGroup*>().size(), 1);
    const QList<QAction*> rebuilt = menu->actions();
    const auto checked = std::count_if(rebuilt.begin(), rebuilt.end(), [](QAction* action) { return action->isChecked(); });
    EXPECT_EQ(checked, 1);
    testing::TableViewFixture::screenshot(button, "safety-level-button");
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    ASSERT_TRUE(runUntil([&] { return menu->isVisible(); }));
    testing::TableViewFixture::screenshot(menu, "safety-level-menu");
    menu->hide();
}

} // namespace
} // namespace dorvane::tables::ui
