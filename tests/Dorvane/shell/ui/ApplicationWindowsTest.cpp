/*
 * Runs the application object inside the test program and checks its settings window, its shortcut
 * reference and which menu commands are on offer. The tests act through menu actions and widgets
 * found by name, then read the result from the window, the session or the stored defaults. Which
 * commands are enabled depends on the window in focus and on its connection; both change
 * asynchronously, so a test waits for them before it looks at an action.
 */
#include "Dorvane/shell/ui/DorvaneApp.h"

#include "Dorvane/shell/ui/SettingsView.h"
#include "Dorvane/shell/ui/ShortcutReferenceView.h"
#include "Platform/defaults/UserDefaults.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

namespace {

using namespace dorvane::shell;
using namespace dorvane::shell::testing;

class ApplicationWindowsTest : public ShellBench {};

TEST_F(ApplicationWindowsTest, SettingsStepsBoundEachOtherAndChoicesAreStored)
{
    auto& application = makeApp();
    application.openSettings();
    auto* settings = application.settingsWindow();
    ASSERT_NE(settings, nullptr);
    auto* warning = findByName<QSpinBox>(settings, "Warning threshold");
    auto* critical = findByName<QSpinBox>(settings, "Critical threshold");
    ASSERT_TRUE(warning && critical);
    EXPECT_EQ(warning->text(), "Warning under 28 days");
    EXPECT_EQ(critical->text(), "Critical under 7 days");
    EXPECT_EQ(findByName<QComboBox>(settings, "Count as stuck after")->currentText(), "5 minutes");
    saveScreenshot(settings, "settings-defaults");

    // Forty steps are more than the 21 days between 7 and 28, so the value can end at 28 only by
    // being stopped there.
    for (int i = 0; i < 40; ++i)
        critical->stepUp();
    EXPECT_EQ(critical->value(), 28) << "critical stops at the warning threshold";
    // Both thresholds now stand at 28, so the first step down is already refused. The two may be
    // equal but may not cross.
    for (int i = 0; i < 40; ++i)
        warning->stepDown();
    EXPECT_EQ(warning->value(), 28) << "warning stops at the critical threshold";
    // From 28 to 365 takes 337 steps, so 400 of them run into the upper limit.
    for (int i = 0; i < 400; ++i)
        warning->stepUp();
    EXPECT_EQ(warning->value(), 365);
    auto& defaults = application.services().defaults();
    EXPECT_EQ(defaults.integerValue("dorvane.certWarningDays"), 365);
    EXPECT_EQ(defaults.integerValue("dorvane.certCriticalDays"), 28);

    auto* relaxed = findByName<QRadioButton>(settings, "Relaxed");
    // Falls back to the visible text when no radio button is found under that name.
    if (!relaxed) {
        for (auto* button : settings->findChildren<QRadioButton*>())
            if (button->text() == "Relaxed")
                relaxed = button;
    }
    ASSERT_NE(relaxed, nullptr);
    // On the indicator: the button is as wide as the form's column, its text is not.
    QTest::mouseClick(relaxed, Qt::LeftButton, {}, QPoint(8, relaxed->height() / 2));
    EXPECT_EQ(defaults.textValue("dorvane.defaultSafetyLevel"), "relaxed");
    EXPECT_EQ(findByName<QLabel>(settings, "Safety note")->text(),
              "Destructive actions confirm once; Alt-click bypasses the confirm.");
    auto* stuck = findByName<QComboBox>(settings, "Count as stuck after");
    stuck->setCurrentIndex(0);
    // QComboBox emits activated() only when a user picks an entry, not for setCurrentIndex(), so
    // the test emits it to stand for that pick.
    Q_EMIT stuck->activated(0);
    // Zero has to be stored as a floating-point number, not as an integer. The fallback of -1 on
    // the next read tells a stored zero from a missing key.
    EXPECT_TRUE(defaults.value("dorvane.stuckDeleteThresholdSeconds")->is_double());
    EXPECT_EQ(defaults.doubleValue("dorvane.stuckDeleteThresholdSeconds", -1), 0.0);
    saveScreenshot(settings, "settings-changed");

    application.openSettings();
    EXPECT_EQ(application.settingsWindow(), settings) << "one settings window";
}

TEST_F(ApplicationWindowsTest, TheShortcutReferenceListsEveryMenuShortcutAndEscapeClosesItThere)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_TRUE(focus(window));
    ASSERT_TRUE(runUntil([&] { return connected(*window); }));
    application.action(MenuCommand::keyboardShortcuts)->trigger();
    ASSERT_TRUE(window->shortcutsShown());
    auto* panel = window->findChild<dorvane::shell::ui::ShortcutReferenceView*>();
    ASSERT_NE(panel, nullptr);

    QStringList chips;
    for (auto* label : panel->findChildren<QLabel*>())
        if (label->objectName() == "keyChip")
            chips << label->text();
    // Counts the shortcuts that were compared. Without the lower bound at the end, menus with no
    // shortcuts at all would let the loop pass.
    std::size_t bound = 0;
    for (auto* menu : window->menuBar()->findChildren<QMenu*>()) {
        for (auto* action : menu->actions()) {
            if (action->shortcut().isEmpty())
                continue;
            ++bound;
            const QString shown = action->shortcut().toString(QKeySequence::NativeText);
            EXPECT_TRUE(chips.contains(shown)) << shown.toStdString() << " (" << action->text().toStdString() << ")";
        }
    }
    EXPECT_GE(bound, 4u);
    saveScreenshot(window, "shortcut-reference");

    int escapesBehind = 0;
    // Only watches: returning false lets each event continue on its way. Qt hands a key press that
    // a widget ignores to its parent, so an Escape the panel did not accept would reach the window
    // and be counted here.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                ++*count;
            return false;
        }
    } counter(&escapesBehind);
    window->installEventFilter(&counter);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(window->shortcutsShown());
    EXPECT_EQ(escapesBehind, 0) << "the press stops at the panel";
    window->removeEventFilter(&counter);

    // The panel was closed by Escape and not by the command, so the first trigger must open it
    // again and only the second close it.
    application.action(MenuCommand::keyboardShortcuts)->trigger();
    EXPECT_TRUE(window->shortcutsShown());
    application.action(MenuCommand::keyboardShortcuts)->trigger();
    EXPECT_FALSE(window->shortcutsShown()) << "the command toggles the sheet";
}

TEST_F(ApplicationWindowsTest, WithNoWindowInFocusTheMenusActOnTheClusterWindowLastActivated)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_TRUE(runUntil([&] { return connected(*window); }));
    application.openSettings();
    ASSERT_TRUE(focus(application.settingsWindow()));
    // The cluster window is still open and connected; having the settings window in focus is
    // enough to disable its commands.
    EXPECT_FALSE(application.action(MenuCommand::safetyGuarded)->isEnabled());

    // The focus goes to no window, as it does without a window manager.
    application.settingsWindow()->close();
    ASSERT_TRUE(runUntil([&] { return QGuiApplication::focusWindow() == nullptr; }));
    // The menus may catch up a little after the focus has changed, so the enabled state is waited
    // for as well.
    ASSERT_TRUE(runUntil([&] { return application.action(MenuCommand::safetyGuarded)->isEnabled(); }));
    EXPECT_TRUE(application.action(MenuCommand::safetyGuarded)->isChecked());
    application.action(MenuCommand::safetyRelaxed)->trigger();
    // Read from the session itself, which shows that the command reached the cluster window
    // although no window had the focus.
    EXPECT_EQ(window->session()->safetyLevel(), dorvane::SafetyLevel::relaxed);
    EXPECT_TRUE(application.action(MenuCommand::safetyRelaxed)->isChecked());
}

TEST_F(ApplicationWindowsTest, WithoutAClusterWindowInFrontTheMenusOfferOnlyWhatNeedsNone)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_TRUE(focus(window));
    ASSERT_TRUE(runUntil([&] { return connected(*window); }));
    EXPECT_TRUE(application.action(MenuCommand::safetyGuarded)->isEnabled());
    EXPECT_FALSE(application.action(MenuCommand::reconnect)->isEnabled()) << "connected: nothing to reconnect";
    EXPECT_FALSE(application.action(MenuCommand::stopAllPortForwards)->isEnabled());

    application.openSettings();
    ASSERT_TRUE(focus(application.settingsWindow()));
    EXPECT_FALSE(application.action(MenuCommand::safetyGuarded)->isEnabled());
    EXPECT_FALSE(application.action(MenuCommand::toggleInspector)->isEnabled());
    EXPECT_TRUE(application.action(MenuCommand::keyboardShortcuts)->isEnabled());
    application.action(MenuCommand::keyboardShortcuts)->trigger();
    ASSERT_NE(application.shortcutWindow(), nullptr) << "the reference opens on its own";
    EXPECT_FALSE(window->shortcutsShown());
    auto* panel = application.shortcutWindow()->findChild<dorvane::shell::ui::ShortcutReferenceView*>();
    // Closing may hide the window or delete it. A QPointer turns null on deletion, so the wait
    // below can accept either without touching a destroyed widget.
    QPointer<QWidget> standalone = application.shortcutWindow();
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return standalone.isNull() || !standalone->isVisible(); }));

    // The safety picker acts on the window in front and stores the level for its context.
    ASSERT_TRUE(focus(window));
    application.action(MenuCommand::safetyRelaxed)->trigger();
    EXPECT_EQ(window->session()->safetyLevel(), dorvane::SafetyLevel::relaxed);
    EXPECT_TRUE(application.action(MenuCommand::safetyRelaxed)->isChecked());
}

TEST_F(ApplicationWindowsTest, StartingContactsNothingButTheSessionsOwnConnect)
{
    // Drops whatever the server recorded before the application existed, so the check below covers
    // the start alone.
    server.clearRequests();
    auto& application = makeApp();
    // Requests that must not come cannot be waited for, so the loop runs for a fixed time in which
    // a stray one would be recorded.
    runFor(300);
    EXPECT_TRUE(server.requests().empty()) << "no window, no request";
    EXPECT_TRUE(application.action(MenuCommand::checkForUpdates)->isEnabled());
    EXPECT_EQ(application.clusterWindowCount(), 0u);
}

} // namespace
