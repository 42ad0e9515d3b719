#include "Dorvane/workspaces/ui/WorkspaceWindow.h"

#include "Dorvane/workspaces/WorkspacesFileFormat.h"
#include "Dorvane/workspaces/ui/KindPickerField.h"
#include "Dorvane/workspaces/ui/PaneEditorDialog.h"
#include "Dorvane/workspaces/ui/PaneRowsItemModel.h"
#include "Dorvane/workspaces/ui/WorkspacePaneView.h"
#include "Dorvane/workspaces/ui/WorkspacesMenu.h"
#include "Platform/defaults/AtomicFile.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <boost/json/parse.hpp>

namespace {

using namespace dorvane;
using namespace dorvane::shell::testing;
using namespace dorvane::workspaces;
using workspaces::ui::WorkspacePaneView;
using workspaces::ui::WorkspaceWindow;

namespace {

// The colour of the most opaque pixel of the pane's status symbol; invalid while none shows.
QColor statusSymbolColour(const WorkspacePaneView* view)
{
    for (const auto* label : view->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(view) || label->pixmap().isNull())
            continue;
        const QImage image = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QColor strongest;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor pixel = image.pixelColor(x, y); !strongest.isValid() || pixel.alpha() > strongest.alpha())
                    strongest = pixel;
        return strongest;
    }
    return {};
}

} // namespace

const WorkspaceID overviewID = *parseWorkspaceID("0E5A0000-0000-4000-8000-000000000001");

WorkspacePane pane(std::string kindID, std::optional<std::string> ns = {}, std::optional<std::string> label = {})
{
    WorkspacePane made;
    made.kindID = std::move(kindID);
    made.namespaceName = std::move(ns);
    made.labelSelector = std::move(label);
    return made;
}

class WorkspaceWindowTest : public ShellBench {
protected:
    WorkspaceWindowTest()
    {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"ws-e2e"}})")
                        .as_object());
        for (const char* name : {"alpha", "beta", "gamma"})
            seedConfigMap(name);
    }

    void seedConfigMap(const std::string& name)
    {
        boost::json::object object{{"apiVersion", "v1"}, {"kind", "ConfigMap"}};
        object["metadata"] = boost::json::object{{"name", name}, {"namespace", "ws-e2e"},
                                                 {"labels", boost::json::object{{"app", "web"}}}};
        object["data"] = boost::json::object{{"k", "v"}};
        server.seed(std::move(object));
    }

    std::filesystem::path workspacesFile() const { return folder / ".local" / "share" / "Dorvane" / "workspaces.json"; }

    void writeWorkspaces(const std::vector<Workspace>& workspaces) const
    {
        writeFileAtomically(workspacesFile(), encodeWorkspaces(workspaces));
    }
    std::vector<Workspace> fileWorkspaces() const { return decodeWorkspaces(readWholeFile(workspacesFile()).contents); }

    WorkspaceStore& store() { return app->services().workspaces(); }

    // A user workspace of one pane listing the test's config maps.
    static Workspace configWorkspace(std::string name, std::optional<std::string> context = {})
    {
        Workspace workspace;
        workspace.name = std::move(name);
        workspace.context = std::move(context);
        workspace.panes = {pane("configmaps", "ws-e2e")};
        return workspace;
    }

    // Writes the file, starts the application and opens the first workspace's window.
    WorkspaceWindow* openFromFile(const std::vector<Workspace>& workspaces)
    {
        writeWorkspaces(workspaces);
        return started().openWorkspaceWindow(workspaces.front().id);
    }

    shell::ui::DorvaneApp& started()
    {
        auto& application = makeApp();
        runUntil([&] { return application.services().sessions().hasReadContexts(); });
        return application;
    }

    static bool live(WorkspacePaneView* view)
    {
        return view->statusText().startsWith(QString::fromUtf8("Live \u00B7"));
    }
    static bool allLive(WorkspaceWindow* window)
    {
        const auto views = window->paneViews();
        return !views.empty() && std::all_of(views.begin(), views.end(), live);
    }

    std::size_t watchesOf(const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.path == path && request.query.count("watch") && request.query.at("watch") != "0" &&
                !request.query.count("labelSelector"))
                ++count;
        return count;
    }

    // The Workspaces submenu of a window's Go menu.
    static QMenu* workspacesMenu(QMainWindow* window)
    {
        for (auto* menu : window->menuBar()->findChildren<workspaces::ui::WorkspacesMenu*>())
            return menu;
        return nullptr;
    }
    static QStringList itemTexts(QMenu* menu)
    {
        QStringList texts;
        for (auto* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }
    static QAction* item(QMenu* menu, const QString& text)
    {
        for (auto* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
};

TEST_F(WorkspaceWindowTest, GoWorkspacesOverviewOpensOneLiveWindowOnTheDefaultContextAndRaisesItAgain)
{
    auto& application = started();
    auto* cluster = openDefault(application);
    ASSERT_TRUE(runUntil([&] { return connected(*cluster); }));
    auto* menu = workspacesMenu(cluster);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Workspaces");
    EXPECT_EQ(itemTexts(menu), (QStringList{"Overview", "KaaS Demo"})) << "no divider without user workspaces";
    item(menu, "Overview")->trigger();
    ASSERT_EQ(application.workspaceWindowCount(), 1u);
    auto* window = application.workspaceWindow(overviewID);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Overview");
    EXPECT_EQ(window->size(), QSize(1100, 720));
    EXPECT_EQ(window->subtitle(), "admin");
    EXPECT_EQ(application.services().sessions().entries().at("admin").refcount, 2)
        << "the workspace window shares the cluster window's session";
    ASSERT_TRUE(runUntil([&] { return allLive(window); }));
    QStringList titles;
    for (auto* view : window->paneViews())
        titles << view->title();
    EXPECT_EQ(titles, (QStringList{"Pods", "Deployments", "Services", "Events"}));
    EXPECT_GT(window->paneViews()[0]->rows().rowCount(), 0);
    dorvane::test::saveInBothAppearances(window, "workspaces", "overview");

    item(menu, "Overview")->trigger();
    EXPECT_EQ(application.workspaceWindowCount(), 1u);
    EXPECT_EQ(application.workspaceWindow(overviewID), window) << "raised, not opened twice";
}

TEST_F(WorkspaceWindowTest, IdenticalPanesShareOneWatchAndFileValuesStayInsideTheirRequest)
{
    Workspace workspace;
    workspace.name = "Shared";
    workspace.panes = {pane("configmaps", "ws-e2e"), pane("configmaps", "ws-e2e"),
                       pane("configmaps", "ws-e2e", "app=web,tier in (a&b)#x"), pane("configmaps", "a/../kube-system")};
    writeWorkspaces({workspace});
    auto& application = started();
    EXPECT_EQ(store().user().size(), 1u) << "the file is read at start";
    auto* window = application.openWorkspaceWindow(workspace.id);
    const auto views = window->paneViews();
    ASSERT_EQ(views.size(), 4u);
    ASSERT_TRUE(runUntil([&] { return live(views[0]) && live(views[1]); }));
    EXPECT_EQ(views[0]->model().watcher(), views[1]->model().watcher());
    EXPECT_EQ(views[0]->statusText(), QString::fromUtf8("Live \u00B7 3 objects"));
    ASSERT_TRUE(runUntil([&] { return watchesOf("/api/v1/namespaces/ws-e2e/configmaps") >= 1; }));
    runFor(300);
    EXPECT_EQ(watchesOf("/api/v1/namespaces/ws-e2e/configmaps"), 1u) << "one watch for the two panes";

    // The selector reached the server as one value; the namespace never left its segment.
    ASSERT_TRUE(runUntil([&] { return !views[2]->statusText().startsWith("Connecting"); }));
    bool selectorSent = false;
    for (const auto& request : server.requests())
        if (request.query.count("labelSelector")) {
            EXPECT_EQ(request.query.at("labelSelector"), "app=web,tier in (a&b)#x");
            EXPECT_EQ(request.rawQuery.find('#'), std::string::npos) << request.rawQuery;
            selectorSent = true;
        }
    EXPECT_TRUE(selectorSent);
    ASSERT_TRUE(runUntil([&] { return views[3]->statusText().startsWith("Failed"); }));
    for (const auto& request : server.requests())
        EXPECT_EQ(request.path.find("kube-system/configmaps"), std::string::npos) << request.path;
    EXPECT_FALSE(views[3]->shownMessage().isEmpty());
    dorvane::test::saveInBothAppearances(window, "workspaces", "shared-watch");
}

TEST_F(WorkspaceWindowTest, SaveACopyAddsItToTheFileAndTheMenuAndOpensIt)
{
    auto& application = started();
    auto* window = application.openWorkspaceWindow(overviewID);
    ASSERT_TRUE(runUntil([&] { return allLive(window); }));
    window->workspaceMenuButton()->menu()->aboutToShow();
    QStringList offered;
    for (auto* action : window->workspaceMenuButton()->menu()->actions())
        offered << action->text();
    EXPECT_EQ(offered, QStringList{"Save a Copy\u2026"}) << "a built-in workspace offers only a copy";

    window->showSaveCopy();
    auto* dialog = window->saveCopyDialog();
    ASSERT_NE(dialog, nullptr);
    auto* name = findByName<QLineEdit>(dialog, "Name");
    auto* save = findByName<QPushButton>(dialog, "Save");
    EXPECT_EQ(name->text(), "Overview Copy");
    name->setText(" \t ");
    EXPECT_FALSE(save->isEnabled());
    name->setText("  Team view  ");
    EXPECT_TRUE(save->isEnabled());
    dorvane::test::saveInBothAppearances(dialog, "workspaces", "save-copy");
    QTest::mouseClick(save, Qt::LeftButton);

    ASSERT_EQ(store().user().size(), 1u);
    const Workspace copy = store().user()[0];
    EXPECT_EQ(copy.name, "Team view");
    EXPECT_EQ(copy.context, std::optional<std::string>("admin")) << "the copy keeps the context it was bound to";
    EXPECT_EQ(copy.panes.size(), 4u);
    EXPECT_EQ(fileWorkspaces(), std::vector<Workspace>{copy});
    EXPECT_EQ(application.workspaceWindowCount(), 2u);
    auto* opened = application.workspaceWindow(copy.id);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->windowTitle(), "Team view");
    EXPECT_EQ(window->windowTitle(), "Overview");
    auto* menu = workspacesMenu(window);
    EXPECT_EQ(itemTexts(menu), (QStringList{"Overview", "KaaS Demo", "---", "Team view"}));
    EXPECT_EQ(application.services().sessions().entries().at("admin").refcount, 2);
}

TEST_F(WorkspaceWindowTest, PresentationPersistsForAUserWorkspaceOnly)
{
    const Workspace workspace = configWorkspace("Mine");
    auto* user = openFromFile({workspace});
    auto& application = *app;
    ASSERT_TRUE(runUntil([&] { return allLive(user); }));
    user->presentationButton()->click();
    EXPECT_TRUE(user->model()->presenting());
    EXPECT_TRUE(fileWorkspaces()[0].presentation);
    dorvane::test::saveInBothAppearances(user, "workspaces", "presenting");
    user->close();
    runFor(50);
    user = application.openWorkspaceWindow(workspace.id);
    EXPECT_TRUE(user->presentationButton()->isChecked()) << "the next opening presents";

    auto* builtIn = application.openWorkspaceWindow(overviewID);
    const std::string before = readWholeFile(workspacesFile()).contents;
    builtIn->presentationButton()->click();
    EXPECT_TRUE(builtIn->model()->presenting());
    EXPECT_EQ(readWholeFile(workspacesFile()).contents, before);
    builtIn->close();
    runFor(50);
    builtIn = application.openWorkspaceWindow(overviewID);
    EXPECT_FALSE(builtIn->presentationButton()->isChecked()) << "a built-in workspace's choice lives in its window";
}

TEST_F(WorkspaceWindowTest, ARowClickOpensTheClusterWindowWithThatObjectSelected)
{
    auto* window = openFromFile({configWorkspace("Config")});
    auto& application = *app;
    auto* view = window->paneViews()[0];
    ASSERT_TRUE(runUntil([&] { return live(view) && view->rows().rowCount() == 3; }));
    const auto* row = view->rows().rowAt(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "beta");
    const std::string id = row->id;
    auto* list = view->rowsView();
    EXPECT_EQ(list->model()->data(list->model()->index(1, 0), Qt::ToolTipRole).toString(), "Open in cluster window");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    auto* cluster = application.clusterWindow("admin");
    ASSERT_NE(cluster, nullptr);
    ASSERT_TRUE(runUntil([&] { return cluster->selection().selectedRowID() == std::optional<std::string>(id); }));
    EXPECT_EQ(cluster->session()->selectedKind()->id(), "configmaps");
    EXPECT_EQ(application.services().sessions().entries().at("admin").refcount, 2);
}

TEST_F(WorkspaceWindowTest, ARebindShowsTheLastRowsAsDisconnectedThenFreshOnes)
{
    auto* window = openFromFile({configWorkspace("Config")});
    auto* view = window->paneViews()[0];
    ASSERT_TRUE(runUntil([&] { return live(view) && view->rows().rowCount() == 3; }));
    const auto before = view->model().watcher();

    kubetest::Fault slow;
    slow.scope = kubetest::FaultScope::list;
    slow.delayBeforeHead = std::chrono::milliseconds(1500);
    server.setFault("/api/v1/namespaces", slow);
    std::string text = kubeconfigText();
    const std::string admin = "- name: admin\n  context:\n";
    const auto at = text.find(admin);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + admin.size(), "    namespace: ws-e2e\n");
    writeKubeconfig(text);
    const QString disconnected = QString::fromUtf8("Disconnected \u00B7 showing last received data");
    ASSERT_TRUE(runUntil([&] { return view->statusText() == disconnected; }));
    EXPECT_EQ(view->rows().rowCount(), 3) << "the last rows stay";
    dorvane::test::saveInBothAppearances(window, "workspaces", "rebinding");
    // The symbol takes each appearance's colour as the appearance changes.
    for (const auto appearance : {dorvane::test::Appearance::dark, dorvane::test::Appearance::light}) {
        dorvane::test::applyAppearance(window, appearance);
        const QColor expected = components::ui::DesignTokens::color(components::SystemColor::secondary, view->palette());
        const QColor shown = statusSymbolColour(view);
        ASSERT_TRUE(shown.isValid());
        EXPECT_LE(std::abs(shown.red() - expected.red()) + std::abs(shown.green() - expected.green()) +
                      std::abs(shown.blue() - expected.blue()),
                  30)
            << dorvane::test::appearanceName(appearance);
    }
    server.clearFaults();
    seedConfigMap("delta");
    ASSERT_TRUE(runUntil([&] { return live(view) && view->rows().rowCount() == 4; }));
    EXPECT_NE(view->model().watcher(), before);
}

TEST_F(WorkspaceWindowTest, ARemovedContextOffersRetryAndRebind)
{
    const Workspace workspace = configWorkspace("Config", "token");
    auto* window = openFromFile({workspace});
    auto& application = *app;
    ASSERT_TRUE(runUntil([&] { return allLive(window); }));
    std::string text = kubeconfigText();
    const std::string entry = "- name: token\n  context:";
    text.replace(text.find(entry), entry.size(), "- name: token-renamed\n  context:");
    writeKubeconfig(text);
    ASSERT_TRUE(runUntil([&] { return window->model()->content() == WorkspaceWindowModel::Content::contextGone; }));
    EXPECT_TRUE(showsText(window, "Context token was removed from kubeconfig"));
    auto* retry = findByName<QPushButton>(window, "Retry");
    auto* rebind = findByName<QToolButton>(window, "Rebind workspace\u2026");
    ASSERT_TRUE(retry && rebind);
    EXPECT_TRUE(rebind->isEnabled());
    dorvane::test::saveInBothAppearances(window, "workspaces", "context-removed");
    QAction* renamed = item(rebind->menu(), "token-renamed");
    ASSERT_NE(renamed, nullptr);
    renamed->trigger();
    EXPECT_EQ(store().workspace(workspace.id)->context, std::optional<std::string>("token-renamed"));
    EXPECT_EQ(fileWorkspaces()[0].context, std::optional<std::string>("token-renamed"));
    ASSERT_TRUE(runUntil([&] { return allLive(window); }));
    EXPECT_EQ(window->subtitle(), "token-renamed");
    EXPECT_FALSE(application.services().sessions().entries().contains("token")) << "the old session was released";
}

TEST_F(WorkspaceWindowTest, DeletingAWorkspaceClosesItsWindowAndReleasesItsSession)
{
    Workspace kept;
    kept.name = "Kept";
    auto* window = openFromFile({configWorkspace("Doomed", "token"), kept});
    auto& application = *app;
    ASSERT_TRUE(runUntil([&] { return allLive(window) && server.openWatches() > 0; }));
    window->showDeleteConfirmation();
    auto* box = window->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("Delete \u201CDoomed\u201D?"));
    EXPECT_EQ(box->informativeText(), "This removes the saved workspace. Live clusters are untouched.");
    QPushButton* remove = nullptr;
    for (auto* button : box->buttons())
        if (button->text() == "Delete Workspace")
            remove = qobject_cast<QPushButton*>(button);
    ASSERT_NE(remove, nullptr);
    QPointer<WorkspaceWindow> watched(window);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return watched.isNull(); }));
    EXPECT_EQ(application.workspaceWindowCount(), 0u);
    EXPECT_EQ(fileWorkspaces(), std::vector<Workspace>{kept});
    EXPECT_FALSE(application.services().sessions().entries().contains("token"));
    EXPECT_TRUE(runUntil([&] { return server.openWatches() == 0; })) << "no window holds the session";
}

TEST_F(WorkspaceWindowTest, RestartKeepsTheUsersWorkspaces)
{
    started();
    Workspace workspace;
    workspace.name = "Persisted";
    workspace.panes = {pane("pods")};
    ASSERT_FALSE(store().save(workspace));
    app.reset();
    auto& again = started();
    ASSERT_EQ(store().user().size(), 1u);
    EXPECT_EQ(store().user()[0], workspace);
    auto* window = again.openWorkspaceWindow(workspace.id);
    EXPECT_EQ(window->windowTitle(), "Persisted");
}

TEST_F(WorkspaceWindowTest, AnUnreadableFileIsSetAsideAndTheWindowSaysSo)
{
    std::filesystem::create_directories(workspacesFile().parent_path());
    std::ofstream(workspacesFile()) << R"([{"name": "lost?", "panes": [{"title": "no kind"}]}])";
    auto& application = started();
    auto* window = application.openWorkspaceWindow(overviewID);
    auto* notice = findByName<QLabel>(window, "Workspaces file notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->text().contains("could not be read")) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains("workspaces.json.unreadable-")) << notice->text().toStdString();
    dorvane::test::saveInBothAppearances(window, "workspaces", "unreadable-file");
}

TEST_F(WorkspaceWindowTest, TheWindowThatSavedShowsAFailedWrite)
{
    auto* window = openFromFile({configWorkspace("Mine")});
    std::filesystem::remove_all(workspacesFile().parent_path());
    std::ofstream(workspacesFile().parent_path()) << "a file where the folder was";
    window->presentationButton()->click();
    auto* notice = findByName<QLabel>(window, "Workspaces file notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->text().contains("could not be saved")) << notice->text().toStdString();
    std::filesystem::remove(workspacesFile().parent_path());
    window->presentationButton()->click();
    EXPECT_EQ(findByName<QLabel>(window, "Workspaces file notice"), nullptr) << "the retry succeeded";
    EXPECT_FALSE(fileWorkspaces()[0].presentation);
}

} // namespace
