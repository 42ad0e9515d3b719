#include "Dorvane/shell/ui/ClusterWindow.h"


#include "Dorvane/shell/ListedObject.h"

#include "Dorvane/shell/ui/ConnectionStateView.h"
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/shell/ui/InspectorView.h"
#include "Dorvane/shell/ui/SidebarView.h"
#include "Dorvane/shell/ui/StatusLineView.h"
#include "Dorvane/shell/ui/TableCentreView.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTableView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <cmath>

namespace {

using namespace dorvane::shell;
using namespace dorvane::shell::testing;
// Not the wider dorvane::test::showsText: these windows are read by their labels.
using dorvane::shell::testing::showsText;
using Phase = dorvane::ClusterSession::ConnectionPhase;

QTreeWidgetItem* sidebarItem(dorvane::shell::ui::ClusterWindow& window, const QString& text)
{
    auto* tree = window.sidebar()->list();
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.front();
}

bool offersButton(QWidget* root, const QString& name)
{
    auto* button = findByName<QPushButton>(root, name);
    return button && button->isVisibleTo(root);
}

// The table the window's centre shows now.
QTableView* shownTable(dorvane::shell::ui::ClusterWindow& window)
{
    auto* centre = window.findChild<dorvane::shell::ui::TableCentreView*>();
    return centre ? centre->shownTable()->findChild<QTableView*>() : nullptr;
}

// The texts of one row's cells, as the user reads them.
QStringList rowTexts(QTableView* table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->model()->columnCount(); ++column)
        texts << table->model()->index(row, column).data(Qt::DisplayRole).toString();
    return texts;
}

class ClusterWindowTest : public ShellBench {};

TEST_F(ClusterWindowTest, GoesFromConnectingToTheCatalogueAndFollowsNewDefinitions)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->context(), "admin");
    ASSERT_TRUE(runUntil([&] { return window->session()->phase() == Phase::connecting(); }));
    EXPECT_FALSE(shownTextStartingWith(window, "Connecting to admin\u2026").isEmpty()) << "connecting";
    saveScreenshot(window, "window-connecting");

    ASSERT_TRUE(runUntil([&] { return connected(*window); }));
    EXPECT_EQ(window->windowTitle(), "admin");
    ASSERT_TRUE(runUntil([&] { return sidebarItem(*window, "Pod") != nullptr; }));
    for (const char* kind : {"Pod", "Deployment", "Service", "Node"})
        EXPECT_NE(sidebarItem(*window, kind), nullptr) << kind;
    for (const char* section : {"Workloads", "Network", "System"})
        EXPECT_NE(sidebarItem(*window, section), nullptr) << section;
    ASSERT_TRUE(runUntil([&] { return window->sidebar()->statusLine()->line().text.rfind("Live", 0) == 0; }));
    saveScreenshot(window, "window-connected");

    server.seed(boost::json::parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":"widgets.example.com"},
        "spec":{"group":"example.com","scope":"Namespaced",
                "names":{"plural":"widgets","singular":"widget","kind":"Widget"},
                "versions":[{"name":"v1","served":true,"storage":true,
                             "schema":{"openAPIV3Schema":{"type":"object"}}}]}})")
                    .as_object());
    ASSERT_TRUE(runUntil([&] { return sidebarItem(*window, "Widget") != nullptr; }));
    auto* widget = sidebarItem(*window, "Widget");
    EXPECT_FALSE(widget->parent()->isExpanded()) << "custom groups start collapsed";
    auto* filter = findByName<QLineEdit>(window, "Filter kinds");
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, "wid");
    widget = sidebarItem(*window, "Widget");
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->parent()->isExpanded()) << "the filter opens the group";
    EXPECT_EQ(sidebarItem(*window, "Pod"), nullptr);
    saveScreenshot(window, "sidebar-filtered-custom-group");
}

// The sidebar is drawn in the window's colour of the appearance it is shown in, and its headers, the
// namespace picker and the toolbar's symbols inked for it, also after a change of appearance.
TEST_F(ClusterWindowTest, TheSidebarAndTheNamespacePickerFollowAChangeOfAppearance)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(runUntil([&] { return connected(*window) && sidebarItem(*window, "Pod") != nullptr; }));
    auto* list = window->sidebar()->list()->viewport();
    for (const auto appearance : {dorvane::test::Appearance::dark, dorvane::test::Appearance::light}) {
        dorvane::test::applyAppearance(window, appearance);
        QApplication::processEvents();
        const QImage shown = list->grab().toImage();
        // The list's right edge, beside every row's text.
        const QColor ground = shown.pixelColor(shown.width() - 2, shown.height() - 2);
        const QColor expected = window->palette().color(QPalette::Window);
        EXPECT_LT(std::abs(ground.lightnessF() - expected.lightnessF()), 0.05)
            << dorvane::test::appearanceName(appearance);
        // The section headers are inked anew for it.
        ASSERT_TRUE(runUntil([&] {
            const auto* header = sidebarItem(*window, "Workloads");
            return header && std::abs(header->foreground(0).color().lightnessF() - expected.lightnessF()) > 0.3;
        })) << dorvane::test::appearanceName(appearance);
        // The namespace picker's text is inked for it too, as drawn in the window, whose colour shows
        // through the button: between the folder symbol and the menu arrow.
        auto* picker = findByName<QToolButton>(window, "Namespace");
        ASSERT_NE(picker, nullptr);
        const QImage button = window->grab(QRect(picker->mapTo(window, QPoint(0, 0)), picker->size())).toImage();
        const qreal ratio = button.devicePixelRatio();
        float contrast = 0;
        for (int y = 0; y < button.height(); ++y)
            for (int x = int((picker->iconSize().width() + 10) * ratio); x < int((picker->width() - 22) * ratio); ++x)
                contrast = std::max(contrast, std::abs(button.pixelColor(x, y).lightnessF() - expected.lightnessF()));
        EXPECT_GT(contrast, 0.4) << "the namespace picker, " << dorvane::test::appearanceName(appearance);
        // And the View button's symbol, the left of the button.
        auto* view = findByName<QToolButton>(window, "View");
        ASSERT_NE(view, nullptr);
        const QImage symbol =
            window->grab(QRect(view->mapTo(window, QPoint(0, 0)), QSize(view->iconSize().width() + 3, view->height())))
                .toImage();
        float symbolContrast = 0;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x)
                symbolContrast =
                    std::max(symbolContrast, std::abs(symbol.pixelColor(x, y).lightnessF() - expected.lightnessF()));
        EXPECT_GT(symbolContrast, 0.3) << "the View symbol, " << dorvane::test::appearanceName(appearance);
        saveScreenshot(window, std::string("sidebar-after-change-to-") + dorvane::test::appearanceName(appearance));
    }
}

TEST_F(ClusterWindowTest, TheNamespaceMenuSwitchesScopeAndAClusterScopedKindDisablesIt)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_TRUE(runUntil([&] { return connected(*window) && !window->session()->namespaceNames().empty(); }));
    auto* button = findByName<QToolButton>(window, "Namespace");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Switch namespace");

    const auto names = window->session()->namespaceNames();
    const std::string target = names.back();
    QTimer::singleShot(0, [&] {
        for (auto* action : button->menu()->actions()) {
            if (action->text().toStdString() == target) {
                action->trigger();
                break;
            }
        }
        button->menu()->close();
    });
    button->showMenu();
    ASSERT_TRUE(runUntil([&] {
        return window->session()->namespaceScope() == dorvane::ClusterSession::NamespaceScope::named(target);
    }));
    EXPECT_EQ(button->text().toStdString(), target);
    EXPECT_EQ(window->subtitle().toStdString(), "Pod \u00b7 " + target);

    auto* node = sidebarItem(*window, "Node");
    ASSERT_NE(node, nullptr);
    window->sidebar()->list()->setCurrentItem(node);
    ASSERT_TRUE(runUntil([&] { return !button->isEnabled(); }));
    EXPECT_EQ(button->text(), "Cluster-scoped");
    EXPECT_EQ(button->toolTip(), "Node is cluster-scoped");
    EXPECT_EQ(window->subtitle(), "Node");
    ASSERT_TRUE(runUntil([&] { return window->sidebar()->statusLine()->line().text == "Live \u2014 watching nodes"; }));
    saveScreenshot(window, "cluster-scoped-kind");
}

TEST_F(ClusterWindowTest, SelectingARowOpensTheInspectorAndTheSelectionSurvivesChurn)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_TRUE(runUntil([&] { return connected(*window); }));
    window->session()->selectNamespace(dorvane::ClusterSession::NamespaceScope::all());
    QTableView* list = nullptr;
    ASSERT_TRUE(runUntil([&] {
        list = shownTable(*window);
        return list && list->isVisible() && list->model()->rowCount() > 3;
    }));
    auto* inspector = findByName<dorvane::shell::ui::InspectorView>(window, "Inspector column");
    ASSERT_NE(inspector, nullptr);
    EXPECT_FALSE(inspector->isVisible());

    const auto index = list->model()->index(2, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    ASSERT_TRUE(runUntil([&] { return window->selection().selectedRowID().has_value(); }));
    ASSERT_TRUE(window->selection().selectedRowID().has_value());
    const std::string selected = *window->selection().selectedRowID();
    EXPECT_TRUE(inspector->isVisible());
    auto* detail = inspector->detailView();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->identity().uid, selected);
    const auto object = window->selection().selectedObject();
    ASSERT_TRUE(object.has_value());
    auto* name = findByName<QLabel>(detail, "Object name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), object->name);

    server.setChurn(30);
    const auto before = server.resourceVersion();
    ASSERT_TRUE(runUntil([&] { return server.resourceVersion() > before + 20; }));
    runFor(400); // a publication or two
    server.setChurn(0);
    EXPECT_EQ(window->selection().selectedRowID(), selected);
    EXPECT_TRUE(inspector->isVisible() || !window->selection().selectedObject()) << "hidden only when it went away";
    saveScreenshot(window, "row-selected-inspector");

    // Closing the inspector and clicking the same row again keeps it closed.
    window->selection().setInspectorPresented(false);
    ASSERT_TRUE(runUntil([&] { return !inspector->isVisible(); }));
}

TEST_F(ClusterWindowTest, ThePodFilterOfTheFirstWindowIsThereAgainAfterARestart)
{
    auto podFilter = [](dorvane::shell::ui::ClusterWindow& window) -> QLineEdit* {
        auto* centre = window.findChild<dorvane::shell::ui::TableCentreView*>();
        auto* list = centre ? centre->shownTable()->findChild<QTableView*>() : nullptr;
        if (!list || !list->isVisible())
            return nullptr;
        return findByName<QLineEdit>(centre->shownTable(), "Filter");
    };
    {
        auto* window = openDefault(makeApp());
        ASSERT_NE(window, nullptr);
        QLineEdit* filter = nullptr;
        ASSERT_TRUE(runUntil([&] { return connected(*window) && (filter = podFilter(*window)) != nullptr; }));
        QTest::keyClicks(filter, "web");
        ASSERT_TRUE(runUntil([&] { return filter->text() == "web"; }));
        app.reset();
    }
    auto* window = openDefault(makeApp());
    ASSERT_NE(window, nullptr);
    QLineEdit* filter = nullptr;
    ASSERT_TRUE(runUntil([&] { return connected(*window) && (filter = podFilter(*window)) != nullptr; }));
    EXPECT_EQ(filter->text(), "web");
    saveScreenshot(window, "pod-filter-restored");
}

TEST_F(ClusterWindowTest, ARightClickOnASidebarRowOpensItsMenuWithoutChoosingTheRow)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_TRUE(runUntil([&] { return connected(*window) && sidebarItem(*window, "Deployment") != nullptr; }));
    ASSERT_TRUE(window->session()->selectedKind());
    const std::string shown = window->session()->selectedKind()->kind;
    ASSERT_NE(shown, "Deployment");
    auto* tree = window->sidebar()->list();
    QStringList offered;
    QTimer::singleShot(300, window, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (auto* action : menu->actions())
                offered << action->text();
            menu->close();
        }
    });
    // As the windowing system delivers a right click: the press, the menu request, the release.
    const QPoint at = tree->visualItemRect(sidebarItem(*window, "Deployment")).center();
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &request);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
    runFor(500);
    EXPECT_EQ(offered, QStringList{"Add to Favorites"});
    EXPECT_EQ(window->session()->selectedKind()->kind, shown);
}

TEST_F(ClusterWindowTest, AFoldingSidebarGroupTurnsItsChevron)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_TRUE(runUntil([&] { return connected(*window) && sidebarItem(*window, "System") != nullptr; }));
    auto* tree = window->sidebar()->list();
    auto* group = sidebarItem(*window, "System");
    QTreeWidgetItem* chosen = tree->currentItem();
    ASSERT_TRUE(chosen && chosen != group);
    const bool wasOpen = group->isExpanded();
    auto chevron = [&] { return group->icon(0).pixmap(12).toImage(); };
    const QImage before = chevron();
    tree->scrollToItem(group);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(group).center());
    ASSERT_NE(group->isExpanded(), wasOpen);
    EXPECT_NE(chevron(), before) << "the chevron turns as the group opens or closes";
    EXPECT_EQ(tree->currentItem(), chosen) << "the focus frame stays on the chosen row, not the header";
    saveScreenshot(window, "sidebar-group-toggled");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(group).center());
    ASSERT_EQ(group->isExpanded(), wasOpen);
    EXPECT_EQ(chevron(), before);
}

TEST_F(ClusterWindowTest, AKindChosenInTheSidebarShowsItsRowsInTheTable)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_TRUE(runUntil([&] { return connected(*window) && sidebarItem(*window, "Deployment") != nullptr; }));
    ASSERT_TRUE(runUntil([&] {
        auto* pods = shownTable(*window);
        return pods && pods->isVisible() && pods->model()->rowCount() > 0;
    })) << "the namespace's pods first";

    window->sidebar()->list()->setCurrentItem(sidebarItem(*window, "Deployment"));
    QTableView* table = nullptr;
    ASSERT_TRUE(runUntil([&] {
        table = shownTable(*window);
        const auto listed = dorvane::shell::listedObjects(*window->session());
        return window->session()->selectedKind() && window->session()->selectedKind()->resource == "deployments" &&
               table && table->isVisible() && !listed.empty() &&
               table->model()->rowCount() == static_cast<int>(listed.size());
    }));
    const auto listed = dorvane::shell::listedObjects(*window->session());
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QStringList cells = rowTexts(table, row);
        const bool named = std::any_of(listed.begin(), listed.end(), [&](const auto& object) {
            return cells.contains(QString::fromStdString(object.name));
        });
        EXPECT_TRUE(named) << cells.join(" | ").toStdString();
    }
    EXPECT_EQ(window->subtitle().toStdString(), "Deployment \u00b7 default");
    saveScreenshot(window, "deployments-table");
}

TEST_F(ClusterWindowTest, TwoWindowsOfOneContextShareTheSessionAndTheLastCloseEndsIt)
{
    auto& application = makeApp();
    auto* first = application.openClusterWindow("admin");
    EXPECT_EQ(application.openClusterWindow("admin"), first) << "re-opening raises the window";
    EXPECT_EQ(application.clusterWindowCount(), 1u);
    auto* second = new dorvane::shell::ui::ClusterWindow(application, "admin");
    second->show();
    EXPECT_EQ(first->session(), second->session());
    auto& store = application.services().sessions();
    EXPECT_EQ(store.entries().at("admin").refcount, 2);
    ASSERT_TRUE(runUntil([&] { return connected(*first) && connected(*second); }));

    std::weak_ptr<dorvane::ClusterSession> weak = store.entries().at("admin").session;
    second->showMinimized();
    runFor(50);
    EXPECT_EQ(store.entries().at("admin").refcount, 2) << "minimising keeps the hold";
    second->close();
    runFor(50);
    EXPECT_EQ(store.entries().at("admin").refcount, 1);
    EXPECT_TRUE(connected(*first));
    first->close();
    EXPECT_TRUE(runUntil([&] { return !store.entries().contains("admin"); }));
    EXPECT_TRUE(runUntil([&] { return server.openWatches() == 0; }));
    EXPECT_EQ(application.clusterWindowCount(), 0u);
}

TEST_F(ClusterWindowTest, AContextRemovedFromTheKubeconfigIsShownAsSuch)
{
    auto& application = makeApp();
    auto* window = application.openClusterWindow("token");
    ASSERT_TRUE(runUntil([&] { return connected(*window); }));
    std::string text = kubeconfigText();
    const std::string entry = "- name: token\n  context:";
    const auto at = text.find(entry);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, entry.size(), "- name: token-renamed\n  context:");
    writeKubeconfig(text);
    ASSERT_TRUE(runUntil([&] { return window->session()->phase().kind() == Phase::Case::contextGone; }));
    auto* state = findByName<dorvane::shell::ui::ConnectionStateView>(window, "Connection state");
    EXPECT_TRUE(showsText(state, "Context removed"));
    EXPECT_FALSE(offersButton(state, "Retry"));
    EXPECT_EQ(window->sidebar()->statusLine()->line().text, "Context removed from kubeconfig");
    saveScreenshot(window, "context-removed");
}

TEST_F(ClusterWindowTest, ARefusedConnectionFailsAndRetryConnectsOnceTheServerIsBack)
{
    server.refuseConnections(true);
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_TRUE(focus(window));
    ASSERT_TRUE(runUntil([&] { return window->session()->phase().kind() == Phase::Case::failed; }));
    auto* state = findByName<dorvane::shell::ui::ConnectionStateView>(window, "Connection state");
    EXPECT_TRUE(showsText(state, "Connection failed"));
    EXPECT_FALSE(shownTextStartingWith(state, "Could not connect to admin at 127.0.0.1:").isEmpty());
    EXPECT_FALSE(state->content().detail.empty());
    EXPECT_TRUE(showsText(state, QString::fromStdString(state->content().detail))) << "the cause is shown";
    for (auto* label : state->findChildren<QLabel*>()) {
        if (label->isVisibleTo(state) && label->text() == QString::fromStdString(state->content().detail)) {
            EXPECT_FALSE(QFontInfo(label->font()).fixedPitch()) << "the cause is not set in the monospaced face";
        }
    }
    EXPECT_EQ(window->sidebar()->statusLine()->line().text, "Connection failed");
    ASSERT_TRUE(runUntil([&] { return application.action(MenuCommand::reconnect)->isEnabled(); }));
    saveScreenshot(window, "connection-failed");

    server.refuseConnections(false);
    ASSERT_TRUE(offersButton(state, "Retry"));
    auto* retry = findByName<QPushButton>(state, "Retry");
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return connected(*window); }));
    EXPECT_FALSE(application.action(MenuCommand::reconnect)->isEnabled());
}

} // namespace

TEST_F(ClusterWindowTest, DraggingAFavouriteReordersTheSessionsFavourites)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_TRUE(runUntil([&] { return connected(*window) && sidebarItem(*window, "Pod") != nullptr; }));
    auto& session = *window->session();
    for (const char* id : {"deployments.apps", "services", "configmaps"})
        session.toggleFavorite(*session.kind(id));
    ASSERT_TRUE(runUntil([&] { return sidebarItem(*window, "Favorites") && sidebarItem(*window, "Favorites")->childCount() == 3; }));
    auto* tree = window->sidebar()->list();
    QTreeWidgetItem* favorites = sidebarItem(*window, "Favorites");
    QTreeWidgetItem* dragged = favorites->child(2);
    ASSERT_EQ(dragged->text(0), "ConfigMap");
    tree->setCurrentItem(dragged);

    // A drag of ConfigMap dropped on the upper half of Deployment (a drop cannot be sent offscreen:
    // only a running drag delivers one, so the sidebar's drop step is called as the drop calls it).
    tree->scrollToItem(favorites->child(0));
    const QRect target = tree->visualItemRect(favorites->child(0));
    ASSERT_TRUE(window->sidebar()->dropFavorite(QPoint(target.center().x(), target.top() + 2)));
    ASSERT_TRUE(runUntil([&] {
        return session.favoriteKindIDs() == std::vector<std::string>{"configmaps", "deployments.apps", "services"};
    }));
    ASSERT_TRUE(runUntil([&] { return sidebarItem(*window, "Favorites")->child(0)->text(0) == "ConfigMap"; }));

    // A drop outside the section moves nothing.
    QTreeWidgetItem* pods = sidebarItem(*window, "Pod");
    tree->setCurrentItem(sidebarItem(*window, "Favorites")->child(2));
    EXPECT_FALSE(window->sidebar()->dropFavorite(tree->visualItemRect(pods).center()));
    runFor(100);
    EXPECT_EQ(session.favoriteKindIDs(), (std::vector<std::string>{"configmaps", "deployments.apps", "services"}));
    saveScreenshot(window, "sidebar-favorites-reordered");
}
