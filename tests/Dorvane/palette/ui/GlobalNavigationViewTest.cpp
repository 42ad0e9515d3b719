// The stand-alone navigation windows and the commands that open them when no cluster window
// offers its own: contexts, workspaces and the fleet row, opening what is chosen, and an
// unreadable kubeconfig.
#include "Dorvane/palette/ui/GlobalNavigationView.h"

#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/palette/ui/PaletteUiTestSupport.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace dorvane::palette::ui {
namespace {

using namespace dorvane::shell::testing;
using shell::MenuCommand;
using shell::WindowMode;
namespace shellui = dorvane::shell::ui;

class GlobalNavigationViewTest : public ShellBench {
protected:
    shellui::DorvaneApp& application()
    {
        auto& made = makeApp();
        testing::offerTwoWorkspaces(made, opened);
        made.setFleetOpener([this] { opened.push_back("fleet"); });
        return made;
    }

    static QStringList rows(GlobalNavigationView* view)
    {
        QStringList list;
        for (int i = 0; i < view->resultList()->count(); ++i)
            list << view->resultList()->item(i)->text();
        return list;
    }

    static QString highlighted(GlobalNavigationView* view)
    {
        auto* current = view->resultList()->currentItem();
        return current ? current->text() : QString();
    }

    std::vector<std::string> opened;
};

TEST_F(GlobalNavigationViewTest, WithoutAClusterWindowTheCommandsOpenTheirWindows)
{
    auto& app = application();
    struct Case {
        MenuCommand command;
        const char* keys;
        const char* title;
    };
    const Case cases[] = {
        {MenuCommand::newClusterWindow, "Ctrl+N", "New Cluster Window"},
        {MenuCommand::commandPalette, "Ctrl+K", "Command Palette"},
        {MenuCommand::keyboardShortcuts, "Ctrl+/", "Keyboard Shortcuts"},
    };
    for (const auto& c : cases) {
        auto* action = app.action(c.command);
        EXPECT_TRUE(action->isEnabled()) << c.title;
        EXPECT_EQ(action->shortcut().toString(QKeySequence::NativeText), QString(c.keys));
        action->trigger();
    }
    auto* contexts = app.globalNavigationWindow(true);
    auto* palette = app.globalNavigationWindow(false);
    ASSERT_TRUE(contexts && palette && app.shortcutWindow());
    EXPECT_EQ(contexts->windowTitle(), "New Cluster Window");
    EXPECT_EQ(palette->windowTitle(), "Command Palette");
    EXPECT_EQ(app.shortcutWindow()->windowTitle(), "Keyboard Shortcuts");
    EXPECT_EQ(contexts->size(), QSize(520, 480));
    EXPECT_EQ(app.clusterWindowCount(), 0u);
    // Opening again raises the same window.
    app.action(MenuCommand::commandPalette)->trigger();
    EXPECT_EQ(app.globalNavigationWindow(false), palette);
}

TEST_F(GlobalNavigationViewTest, ThePaletteListsContextsWorkspacesAndFleetAndOpensTheChoice)
{
    auto& app = application();
    auto* view = qobject_cast<GlobalNavigationView*>(app.openGlobalNavigation(false));
    ASSERT_NE(view, nullptr);
    const QStringList all = rows(view);
    ASSERT_GE(all.size(), 7);
    EXPECT_EQ(all.front(), "Contexts");
    EXPECT_TRUE(all.contains("admin"));
    EXPECT_EQ(all.mid(all.indexOf("Workspaces")), (QStringList{"Workspaces", "Overview", "KaaS Demo", "Fleet"}));
    EXPECT_EQ(highlighted(view), all[1]);
    EXPECT_EQ(view->searchField()->placeholderText(), "Search contexts and workspaces");
    EXPECT_NE(findByName(view, "Arrow keys navigate, Return opens, Escape closes"), nullptr);
    dorvane::test::saveInBothAppearances(view, "palette", "global-palette");

    QTest::keyClicks(view->searchField(), "FLE");
    EXPECT_EQ(rows(view).last(), "Fleet");
    QTest::keyClick(view->searchField(), Qt::Key_Up); // clamped at the first
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(view->searchField(), Qt::Key_Down);
    EXPECT_EQ(highlighted(view), "Fleet");
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<std::string>{"fleet"}));
    EXPECT_TRUE(runUntil([&] { return app.globalNavigationWindow(false) == nullptr; }));

    // The contexts-only window opens the chosen context's cluster window.
    auto* contexts = qobject_cast<GlobalNavigationView*>(app.openGlobalNavigation(true));
    ASSERT_NE(contexts, nullptr);
    EXPECT_FALSE(rows(contexts).contains("Workspaces"));
    QTest::keyClicks(contexts->searchField(), "token");
    QTest::keyClick(contexts->searchField(), Qt::Key_Return);
    EXPECT_NE(app.clusterWindow("token"), nullptr);
    EXPECT_TRUE(runUntil([&] { return app.globalNavigationWindow(true) == nullptr; }));
}

TEST_F(GlobalNavigationViewTest, AnUnreadableKubeconfigShowsItsErrorWithRetry)
{
    const std::string good = kubeconfigText();
    writeKubeconfig("contexts: [unclosed\n");
    auto& app = application();
    auto* view = qobject_cast<GlobalNavigationView*>(app.openGlobalNavigation(false));
    ASSERT_NE(view, nullptr);
    const QString shown = shownTextStartingWith(view, "Could not read kubeconfig: ");
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(rows(view), (QStringList{"Contexts", "Workspaces", "Overview", "KaaS Demo", "Fleet"}));
    dorvane::test::saveInBothAppearances(view, "palette", "global-palette-unreadable");

    writeKubeconfig(good);
    QPushButton* retry = nullptr;
    for (auto* button : view->findChildren<QPushButton*>())
        if (button->text() == "Retry")
            retry = button;
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(rows(view).contains("admin"));
    EXPECT_TRUE(shownTextStartingWith(view, "Could not read kubeconfig: ").isEmpty());
}

} // namespace
} // namespace dorvane::palette::ui
