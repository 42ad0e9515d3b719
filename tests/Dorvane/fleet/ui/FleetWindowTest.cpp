// The Fleet window, driven offscreen against a fleet of test API servers: one window on Ctrl+0,
// a card per context within its deadline, groups with counting headers, "Needs attention", Ctrl+R
// picking up a context added to the file, the removal sheet, and closing that cancels every probe.
#include "Dorvane/fleet/ui/FleetContextCard.h"
#include "Dorvane/fleet/ui/FleetGroupView.h"
#include "Dorvane/fleet/ui/FleetRemoveContextView.h"
#include "Dorvane/fleet/ui/FleetWindow.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/SymbolTextLabel.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"
#include "tests/support/fleet/FleetScenario.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

namespace dorvane::shell::testing {
namespace {

using fleet::FleetModel;
using fleet::ui::FleetWindow;

// Whether `root` shows a chip or an elided label of exactly that text.
bool showsWords(QWidget* root, const QString& text)
{
    for (auto* chip : root->findChildren<components::ui::SymbolTextLabel*>())
        if (chip->isVisibleTo(root) && chip->text() == text)
            return true;
    for (auto* label : root->findChildren<components::ui::ElidedTextLabel*>())
        if (label->isVisibleTo(root) && label->fullText() == text)
            return true;
    return showsText(root, text);
}

class FleetWindowTest : public ShellBench {
protected:
    FleetWindowTest() : ShellBench(kubetest::ServerOptions{}) { fleet.writeKubeconfig(kubeconfig); }

    // The application, its fleet probes under a read deadline of 2 s.
    ui::DorvaneApp& makeApp()
    {
        ui::DorvaneApp::Options options;
        options.services.environment = EnvironmentVariables({{"KUBECONFIG", kubeconfig.string()}, {"HOME", folder.string()}});
        options.services.defaultsFile = folder / "defaults.json";
        options.services.releaseVersion = std::string(dorvaneReleaseVersion);
        options.fleetProbeLimits.readDeadline = std::chrono::seconds(2);
        app = std::make_unique<ui::DorvaneApp>(std::move(options));
        return *app;
    }

    FleetWindow* openFleet()
    {
        auto& application = makeApp();
        auto* window = application.openFleetWindow();
        window->show();
        window->resize(FleetWindow::defaultWidth, FleetWindow::defaultHeight);
        return window;
    }

    static bool settled(FleetWindow* window)
    {
        const auto& model = window->model();
        if (model.contexts().empty())
            return false;
        for (const auto& context : model.contexts()) {
            const auto state = model.states().find(context.name);
            if (state == model.states().end() || std::holds_alternative<FleetModel::Probing>(state->second))
                return false;
        }
        return true;
    }

    static QString summaryOf(FleetWindow* window, const QString& title)
    {
        for (auto* group : window->groupViews())
            if (group->header() && group->header()->text() == title)
                return group->summary();
        return "no group " + title;
    }

    std::size_t requestCount() const
    {
        std::size_t count = 0;
        for (auto* server : fleet.servers())
            count += server->requests().size();
        return count;
    }

    kubetest::FleetScenario fleet;
};

TEST_F(FleetWindowTest, CtrlZeroOpensOneFleetWindowAndEveryContextGetsItsCard)
{
    auto& application = makeApp();
    auto* cluster = openDefault(application);
    ASSERT_NE(cluster, nullptr);
    ASSERT_TRUE(focus(cluster));
    QTest::keyClick(cluster, Qt::Key_0, Qt::ControlModifier);
    auto* window = application.fleetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Fleet");
    EXPECT_EQ(window->size(), QSize(960, 680));
    ASSERT_TRUE(runUntil([&] { return settled(window); }, 120000));
    EXPECT_EQ(window->cards().size(), fleet.contextCount());
    // Pressed again, the same window comes forward.
    ASSERT_TRUE(focus(cluster));
    QTest::keyClick(cluster, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(application.fleetWindow(), window);
    EXPECT_TRUE(window->isVisible());

    std::vector<QString> titles;
    for (auto* group : window->groupViews())
        titles.push_back(group->header() ? group->header()->text() : QString("(singles)"));
    EXPECT_EQ(titles, (std::vector<QString>{"prod-eu", "prod-us", "staging", "(singles)"}));
    EXPECT_EQ(summaryOf(window, "staging"), "3 reachable");
    window->resize(1200, 1400);
    runFor(200);
    saveScreenshot(window, "fleet-all-light");
    dorvane::test::applyAppearance(window, dorvane::test::Appearance::dark);
    saveScreenshot(window, "fleet-all-dark");
    dorvane::test::applyAppearance(window, dorvane::test::Appearance::light);
}

TEST_F(FleetWindowTest, NeedsAttentionShowsTheTroubledContextsWithTheirRecoveryHints)
{
    auto* window = openFleet();
    ASSERT_TRUE(runUntil([&] { return settled(window); }, 120000));
    window->statusPicker()->setCurrentText("Needs attention");
    runFor(50);
    std::set<std::string> shown;
    for (const auto& [name, card] : window->cards())
        shown.insert(name);
    EXPECT_EQ(shown, (std::set<std::string>{"blackhole", "legacy-auth", "old-dns", "partner-tls", "prod-us-1", "prod-us-2",
                                            "retired", "staging-1", "staging-3"}));
    auto* auth = window->cards().at("legacy-auth");
    EXPECT_TRUE(auth->accessibleName().startsWith("legacy-auth, reachable but not authorized. Not authorized."));
    ASSERT_NE(auth->recoveryToggle(), nullptr);
    QTest::mouseClick(auth->recoveryToggle(), Qt::LeftButton);
    EXPECT_TRUE(showsText(auth, "The server answered but rejected the credentials. The token or client certificate may have expired."));
    auto* dns = window->cards().at("old-dns");
    QTest::mouseClick(dns->recoveryToggle(), Qt::LeftButton);
    EXPECT_TRUE(showsText(dns, "Host not found"));
    // Issued for 3 days when the servers started, a moment ago.
    EXPECT_TRUE(showsWords(window->cards().at("staging-3"), "client cert expires in 2 days"));
    EXPECT_TRUE(showsWords(window->cards().at("prod-us-2"), "2 not ready"));
    EXPECT_TRUE(showsWords(window->cards().at("staging-1"), "3 pending"));
    EXPECT_TRUE(showsWords(window->cards().at("staging-1"), "2 failed"));
    EXPECT_TRUE(window->cards().at("blackhole")->accessibleName().contains("Unreachable"));
    window->resize(1200, 1500);
    runFor(200);
    saveScreenshot(window, "fleet-attention-light");
    dorvane::test::applyAppearance(window, dorvane::test::Appearance::dark);
    saveScreenshot(window, "fleet-attention-dark");
    dorvane::test::applyAppearance(window, dorvane::test::Appearance::light);

    // Ctrl+F gives the name filter the keyboard.
    ASSERT_TRUE(focus(window));
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window->filterField()->hasFocus());
    window->filterField()->setText("zzz");
    runFor(50);
    ASSERT_NE(window->emptyState(), nullptr);
    EXPECT_TRUE(window->emptyState()->isVisible());
    EXPECT_EQ(window->emptyState()->content().title, "No contexts match");
    QTest::mouseClick(window->emptyState()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(window->cards().size(), fleet.contextCount());
}

TEST_F(FleetWindowTest, CtrlRReprobesAndPicksUpAContextAddedToTheFile)
{
    auto* window = openFleet();
    ASSERT_TRUE(runUntil([&] { return settled(window); }, 120000));
    // Another program adds a context to the kubeconfig.
    auto text = kubeconfigText();
    text += "- name: \"prod-eu-3\"\n  context:\n    cluster: \"prod-eu-2\"\n    user: \"prod-eu-2\"\n";
    writeKubeconfig(text);
    ASSERT_TRUE(focus(window));
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(runUntil([&] { return window->cards().count("prod-eu-3") == 1; }, 5000));
    ASSERT_TRUE(runUntil([&] { return settled(window); }, 120000));
    EXPECT_TRUE(std::holds_alternative<FleetModel::Reachable>(window->model().states().at("prod-eu-3")));
    EXPECT_EQ(summaryOf(window, "prod-eu"), "3 reachable");
}

// A screen reader sees each card as one button, labelled with its summary, and reaches the context
// menu's commands as its named actions.
TEST_F(FleetWindowTest, ACardsAccessibilityActionsReprobeAndAskForTheRemoval)
{
    auto* window = openFleet();
    ASSERT_TRUE(runUntil([&] { return settled(window); }, 120000));
    auto* card = window->cards().at("staging-1");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), card->accessibleName());
    EXPECT_EQ(element->childCount(), 0);
    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains("Re-probe"));
    EXPECT_TRUE(actions->actionNames().contains("Remove from kubeconfig"));

    const std::size_t before = requestCount();
    actions->doAction("Re-probe");
    EXPECT_TRUE(runUntil([&] { return requestCount() > before && settled(window); }, 60000));
    EXPECT_EQ(window->removalSheet(), nullptr);
    actions->doAction("Remove from kubeconfig");
    ASSERT_NE(window->removalSheet(), nullptr);
    runFor(50);
    EXPECT_FALSE(shownTextStartingWith(window->removalSheet(), "kubectl config delete-context staging-1").isEmpty());
}

TEST_F(FleetWindowTest, TheRemovalSheetShowsThePlanWritesTheBackupAndTheCardGoes)
{
    auto* window = openFleet();
    ASSERT_TRUE(runUntil([&] { return settled(window); }, 120000));
    window->requestRemoval(window->model().contexts().at(0)); // blackhole
    auto* sheet = window->removalSheet();
    ASSERT_NE(sheet, nullptr);
    runFor(50);
    EXPECT_TRUE(showsText(sheet, "kubectl config delete-context blackhole\nkubectl config delete-cluster blackhole\n"
                                 "kubectl config delete-user blackhole"));
    EXPECT_TRUE(showsText(sheet, "Currently unreachable \u2014 unreachable."));
    dorvane::test::saveInBothAppearances(sheet, "shell", "fleet-removal-plan");
    ASSERT_TRUE(sheet->removeButton()->isEnabled());
    QTest::mouseClick(sheet->removeButton(), Qt::LeftButton);
    ASSERT_EQ(sheet->removal().phase(), fleet::FleetContextRemoval::Phase::done) << sheet->removal().message();
    const auto backup = *sheet->removal().backup();
    runFor(50);
    EXPECT_TRUE(showsWords(sheet, QString::fromStdString(backup.filename().string())));
    struct stat info {};
    ASSERT_EQ(::stat(backup.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    dorvane::test::saveInBothAppearances(sheet, "shell", "fleet-removal-done");
    EXPECT_EQ(kubeconfigText().find("blackhole"), std::string::npos);
    EXPECT_TRUE(runUntil([&] { return window->cards().count("blackhole") == 0; }, 2000));
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return window->removalSheet() == nullptr; }, 2000));
}

TEST_F(FleetWindowTest, ClosingTheWindowCancelsEveryProbeAndReopeningProbesAgain)
{
    auto* window = openFleet();
    ASSERT_TRUE(runUntil([&] { return fleet.silentServer().requests().size() == 1; }, 30000));
    window->close();
    runFor(100);
    const auto seen = requestCount();
    runFor(500);
    EXPECT_EQ(requestCount(), seen);
    EXPECT_EQ(window->model().scheduler().inFlight(), 0u);
    app->openFleetWindow();
    EXPECT_TRUE(runUntil([&] { return fleet.silentServer().requests().size() == 2; }, 30000));
}

} // namespace
} // namespace dorvane::shell::testing
