// The palette card over a cluster window against the test API server's demo: Ctrl+K, the
// sections, the object search as the server sees it, its failures and truncation, and the keys,
// clicks and pointer; screenshots in light and dark.
#include "Dorvane/palette/ui/CommandPaletteView.h"

#include "Dorvane/palette/ui/PaletteOverlay.h"
#include "Dorvane/palette/ui/PaletteResultListModel.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/palette/ui/PaletteUiTestSupport.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <boost/json.hpp>

#include <algorithm>

namespace dorvane::palette::ui {
namespace {

using namespace dorvane::shell::testing;
using shell::MenuCommand;
using shell::WindowMode;
namespace shellui = dorvane::shell::ui;

class CommandPaletteViewTest : public ShellBench {
protected:
    shellui::ClusterWindow* openConnected()
    {
        auto& application = makeApp({WindowMode::firehose, WindowMode::helm, WindowMode::detector});
        testing::offerTwoWorkspaces(application, openedWorkspaces);
        auto* window = openDefault(application);
        EXPECT_TRUE(window && focus(window));
        EXPECT_TRUE(runUntil([&] { return connected(*window); }));
        window->session()->selectNamespace(ClusterSession::NamespaceScope::named("shop"));
        if (const auto deploymentsKind = window->session()->kind("deployments.apps"))
            window->session()->toggleFavorite(*deploymentsKind);
        EXPECT_TRUE(runUntil([&] { return !window->session()->namespaceNames().empty(); }));
        return window;
    }

    CommandPaletteView* pressCtrlK(shellui::ClusterWindow* window)
    {
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        if (!window->paletteShown()) // the shortcut needs a window with keyboard focus
            app->action(MenuCommand::commandPalette)->trigger();
        return window->paletteView();
    }

    static void type(CommandPaletteView* card, const QString& text)
    {
        card->searchField()->clear();
        card->model().setQuery("");
        QTest::keyClicks(card->searchField(), text);
    }

    static QStringList headings(CommandPaletteView* card)
    {
        QStringList list;
        auto* rows = card->listModel();
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->index(row).data(PaletteResultListModel::HeadingRole).toBool())
                list << rows->index(row).data().toString();
        return list;
    }

    static bool lists(CommandPaletteView* card, const QString& title)
    {
        auto* rows = card->listModel();
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->entry(row) && rows->index(row).data().toString() == title)
                return true;
        return false;
    }

    static QString highlighted(CommandPaletteView* card)
    {
        auto* rows = card->listModel();
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->index(row).data(PaletteResultListModel::HighlightedRole).toBool())
                return rows->index(row).data().toString();
        return {};
    }

    // The palette's Table lists of one collection as the server received them.
    std::size_t searches(const std::string& path) const
    {
        const auto all = server.requests();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const kubetest::RecordedRequest& r) {
            return r.method == "GET" && r.path == path && r.query.contains("includeObject") &&
                   !r.query.contains("watch") && r.headers.at("accept").find("as=Table") != std::string::npos;
        }));
    }

    void saveBoth(QWidget* window, const std::string& name)
    {
        dorvane::test::saveInBothAppearances(window, "palette", QString::fromStdString(name));
    }

    std::vector<std::string> openedWorkspaces;
    const std::string deployments = "/apis/apps/v1/namespaces/shop/deployments";
};

TEST_F(CommandPaletteViewTest, CtrlKLaysTheCardOverTheWindowWithTheEmptyQuerySections)
{
    auto* window = openConnected();
    auto* card = pressCtrlK(window);
    ASSERT_NE(card, nullptr);
    auto* overlay = window->findChild<PaletteOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), window->rect());
    EXPECT_EQ(card->width(), 580);
    EXPECT_EQ(card->y(), window->height() * 12 / 100);
    EXPECT_EQ(card->x(), (window->width() - 580) / 2);
    EXPECT_TRUE(card->searchField()->hasFocus());
    EXPECT_EQ(card->searchField()->placeholderText(), "Jump to kind, namespace, context, or object\u2026");
    EXPECT_EQ(headings(card), (QStringList{"Favorites", "Views", "Workspaces"}));
    EXPECT_TRUE(lists(card, "Live Events"));
    EXPECT_TRUE(lists(card, "KaaS Demo"));
    EXPECT_NE(findByName(card, "Arrow keys navigate, Return opens, Escape closes"), nullptr);
    saveBoth(window, "palette-empty-query");

    QTest::keyClick(card->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(window->paletteShown());
}

TEST_F(CommandPaletteViewTest, AKindAndANameSearchOnceAfterThePauseAndTypingMoreSendsNothing)
{
    auto* window = openConnected();
    auto* card = pressCtrlK(window);
    ASSERT_NE(card, nullptr);
    server.clearRequests();
    QTest::keyClicks(card->searchField(), "deploy we");
    runFor(100);
    EXPECT_EQ(searches(deployments), 0u);
    ASSERT_TRUE(runUntil([&] { return lists(card, "web"); }));
    EXPECT_EQ(searches(deployments), 1u);
    EXPECT_EQ(headings(card).front(), "Deployment");
    const auto request = server.requests();
    const auto sent = std::find_if(request.begin(), request.end(), [&](const auto& r) { return r.path == deployments; });
    ASSERT_NE(sent, request.end());
    EXPECT_EQ(sent->query.at("limit"), "500");
    EXPECT_EQ(sent->query.at("includeObject"), "Metadata");
    saveBoth(window, "palette-deployments");

    QTest::keyClicks(card->searchField(), "b");
    runFor(400);
    EXPECT_EQ(searches(deployments), 1u);
    EXPECT_TRUE(lists(card, "web"));

    // Another kind word: the services are listed, once.
    type(card, "svc we");
    ASSERT_TRUE(runUntil([&] { return lists(card, "web") && headings(card).front() == "Service"; }));
    EXPECT_EQ(searches("/api/v1/namespaces/shop/services"), 1u);
}

TEST_F(CommandPaletteViewTest, AForbiddenSearchOffersRetry)
{
    auto* window = openConnected();
    kubetest::Fault forbidden = kubetest::Fault::withStatus(
        403, R"({"kind":"Status","apiVersion":"v1","status":"Failure","reason":"Forbidden","code":403})");
    forbidden.query = {{"includeObject", "Metadata"}};
    forbidden.scope = kubetest::FaultScope::list;
    server.setFault(deployments, forbidden);
    auto* card = pressCtrlK(window);
    ASSERT_NE(card, nullptr);
    QTest::keyClicks(card->searchField(), "deploy zzz");
    ASSERT_TRUE(runUntil([&] {
        return showsText(card, "Access denied. These credentials cannot list deployments.");
    }));
    QPushButton* retry = nullptr;
    for (auto* button : card->findChildren<QPushButton*>())
        if (button->text() == "Retry")
            retry = button;
    ASSERT_TRUE(retry && retry->isVisibleTo(card));
    EXPECT_TRUE(showsText(card, "Search unavailable \u2014 retry the request"));
    saveBoth(window, "palette-denied");

    server.clearFault(deployments);
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(showsText(card, "Loading objects\u2026"));
    ASSERT_TRUE(runUntil([&] { return showsText(card, "No matches"); }));
    EXPECT_EQ(searches(deployments), 2u);
}

TEST_F(CommandPaletteViewTest, MoreThanFiveHundredObjectsShowTheNoticeAndOpenTheFullTable)
{
    for (int i = 0; i < 501; ++i)
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"bulk-)" +
                                       std::to_string(i) + R"(","namespace":"shop"}})")
                        .as_object());
    auto* window = openConnected();
    auto* card = pressCtrlK(window);
    ASSERT_NE(card, nullptr);
    QTest::keyClicks(card->searchField(), "cm bulk-4");
    ASSERT_TRUE(runUntil([&] { return showsText(card, "Searching only the first 500 objects. More objects may match."); }));
    saveBoth(window, "palette-partial");
    QPushButton* full = nullptr;
    for (auto* button : card->findChildren<QPushButton*>())
        if (button->text() == "Open full table")
            full = button;
    ASSERT_NE(full, nullptr);
    QTest::mouseClick(full, Qt::LeftButton);
    EXPECT_FALSE(window->paletteShown());
    ASSERT_TRUE(window->session()->selectedKind());
    EXPECT_EQ(window->session()->selectedKind()->id(), "configmaps");
}

TEST_F(CommandPaletteViewTest, PrefixWordsModesAndKeys)
{
    auto* window = openConnected();
    auto* card = pressCtrlK(window);
    ASSERT_NE(card, nullptr);
    QTest::keyClicks(card->searchField(), "ns kube");
    EXPECT_EQ(headings(card), (QStringList{"Namespaces"}));
    EXPECT_TRUE(lists(card, "kube-system"));
    const QString first = highlighted(card);
    QTest::keyClick(card->searchField(), Qt::Key_Up);
    EXPECT_EQ(highlighted(card), first); // clamped, no wrap
    EXPECT_EQ(card->searchField()->cursorPosition(), 7); // the caret stayed
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(card->searchField(), Qt::Key_Down);
    const auto* rows = card->listModel();
    EXPECT_EQ(highlighted(card), rows->index(rows->rowCount() - 1).data().toString());

    // A pointer resting over a row does not take the highlight; a moving one does.
    type(card, "ns ");
    auto* list = card->resultList();
    const QString top = highlighted(card);
    const QRect third = list->visualRect(rows->index(3));
    QTest::mouseMove(list->viewport(), third.center());
    EXPECT_EQ(highlighted(card), top);
    QTest::mouseMove(list->viewport(), third.center() + QPoint(5, 0));
    EXPECT_EQ(highlighted(card), rows->index(3).data().toString());

    // A click activates its row, highlighted or not.
    const QString clicked = rows->index(2).data().toString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rows->index(2)).center());
    EXPECT_FALSE(window->paletteShown());
    EXPECT_EQ(window->session()->namespaceScope(), ClusterSession::NamespaceScope::named(clicked.toStdString()));

    // A mode result shows its pane.
    card = pressCtrlK(window);
    ASSERT_NE(card, nullptr);
    QTest::keyClicks(card->searchField(), "live");
    EXPECT_EQ(highlighted(card), "Live Events");
    QTest::keyClick(card->searchField(), Qt::Key_Return);
    EXPECT_FALSE(window->paletteShown());
    EXPECT_EQ(window->selection().activeMode(), WindowMode::firehose);
    EXPECT_NE(window->firehoseView(), nullptr);
}

// By the server's search ("po <name>") and among the rows the window lists (the name alone).
TEST_F(CommandPaletteViewTest, APodByNameIsSelectedWithItsInspector)
{
    auto* window = openConnected();
    ASSERT_TRUE(runUntil([&] { return !window->session()->podWatcher().pods().empty(); }));
    struct Case {
        const char* prefix;
        const char* heading;
        std::size_t pod;
    };
    for (const auto& c : {Case{"po ", "Pod", 0}, Case{"", "In this view", 1}}) {
        const auto pod = window->session()->podWatcher().pods()[c.pod]; // the snapshot changes under churn
        const std::string name = *pod->metadata->name;
        const auto uid = pod->metadata->uid;
        auto* card = pressCtrlK(window);
        ASSERT_NE(card, nullptr);
        QTest::keyClicks(card->searchField(), QString::fromStdString(c.prefix + name));
        ASSERT_TRUE(runUntil([&] { return headings(card).value(0) == c.heading; })) << c.heading;
        EXPECT_EQ(highlighted(card), QString::fromStdString(name)) << c.heading;
        QTest::keyClick(card->searchField(), Qt::Key_Return);
        EXPECT_FALSE(window->paletteShown());
        ASSERT_TRUE(runUntil([&] { return window->selection().selectedRowID() == uid; })) << c.heading;
        EXPECT_TRUE(window->selection().inspectorPresented());
        if (c.pod == 0)
            saveBoth(window, "palette-pod-selected");
    }
}

} // namespace
} // namespace dorvane::palette::ui
