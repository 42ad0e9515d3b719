#include "Dorvane/tables/ui/PodTableView.h"

#include "Dorvane/tables/ui/PodTableItemModel.h"
#include "Dorvane/tables/ui/ResourceTableItemModel.h"
#include "Dorvane/tables/ui/ResourceTableView.h"
#include "Dorvane/tables/ui/SelectorFilterButton.h"
#include "tests/Dorvane/tables/ui/TableViewFixture.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace dorvane::tables::ui {
namespace {

using namespace testing;

json::object typedPod(const std::string& ns, const std::string& name, int ready, int total, int restarts,
                      const std::string& created)
{
    json::array statuses;
    for (int i = 0; i < total; ++i)
        statuses.push_back(json::object{{"name", "c" + std::to_string(i)},
                                        {"ready", i < ready},
                                        {"restartCount", i == 0 ? restarts : 0},
                                        {"image", "registry.example/app:1"},
                                        {"imageID", ""},
                                        {"state", json::object{{"running", json::object{{"startedAt", created}}}}}});
    json::array containers;
    for (int i = 0; i < total; ++i)
        containers.push_back(json::object{{"name", "c" + std::to_string(i)}, {"image", "registry.example/app:1"}});
    return json::object{{"apiVersion", "v1"},
                        {"kind", "Pod"},
                        {"metadata", json::object{{"name", name}, {"namespace", ns}, {"creationTimestamp", created}}},
                        {"spec", json::object{{"nodeName", "node-1"}, {"containers", containers}}},
                        {"status", json::object{{"phase", "Running"}, {"containerStatuses", statuses}}}};
}

class PodTableViewTest : public TableViewFixture {
protected:
    void open(const std::string& ns)
    {
        choose("pods", ns);
        ASSERT_TRUE(runUntil([&] { return session->usesPodWatcher(); }));
        browse = std::make_unique<PodBrowseState>("admin", *defaults);
        view = std::make_unique<PodTableView>(*session, *browse);
        view->resize(900, 360);
        view->show();
    }
    PodTableView* table() const { return static_cast<PodTableView*>(view.get()); }
    // The table the window shows once the pods leave the typed watch, over the same browse state.
    ResourceTableView* showResourceTable()
    {
        view = std::make_unique<ResourceTableView>(*session, *defaults, browse.get());
        view->resize(900, 360);
        view->show();
        return static_cast<ResourceTableView*>(view.get());
    }
    QStringList names() const { return TableViewFixture::column(table()->model(), 0); }
    void clickHeader(const QString& title)
    {
        QHeaderView* header = table()->tableView()->horizontalHeader();
        const int section = static_cast<int>(TableViewFixture::headers(table()->model()).indexOf(title));
        ASSERT_GE(section, 0) << title.toStdString();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(section) + 10, 8));
    }
};

TEST_F(PodTableViewTest, TypedPodsSortByReadyRestartsAndAge)
{
    server.seed(typedPod("shop", "web-old", 2, 2, 0, "2026-12-01T10:00:00Z"));
    server.seed(typedPod("shop", "web-half", 1, 2, 7, "2026-12-10T10:00:00Z"));
    server.seed(typedPod("shop", "web-new", 1, 1, 2, "2026-12-15T10:00:00Z"));
    open("shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    EXPECT_EQ(TableViewFixture::headers(table()->model()), (QStringList{"Name", "Status", "Ready", "Restarts", "Age"}));
    EXPECT_EQ(names(), (QStringList{"web-half", "web-new", "web-old"}));

    clickHeader("Ready"); // 1/2 ready, then 1/1, then 2/2 (more containers first among the fully ready)
    clickHeader("Ready");
    ASSERT_TRUE(runUntil([&] { return names() == QStringList{"web-old", "web-new", "web-half"}; }));
    EXPECT_EQ(browse->preferences().sort, (PodBrowseSort{"Ready", true, PodBrowseSort::Compatibility::typedOnly, std::nullopt}));
    clickHeader("Restarts");
    ASSERT_TRUE(runUntil([&] { return names() == QStringList{"web-old", "web-new", "web-half"}; }));
    clickHeader("Restarts");
    ASSERT_TRUE(runUntil([&] { return names() == QStringList{"web-half", "web-new", "web-old"}; }));
    clickHeader("Age");
    ASSERT_TRUE(runUntil([&] { return names() == QStringList{"web-new", "web-half", "web-old"}; }));
    EXPECT_EQ(browse->preferences().sort, (PodBrowseSort{"Age", false, PodBrowseSort::Compatibility::shared, std::nullopt}));
    TableViewFixture::screenshot(view.get(), "pod-table-by-age");
}

TEST_F(PodTableViewTest, ColumnsOpenAtTheirIdealWidthsAndResizesStayWithinTheirBounds)
{
    server.seed(typedPod("shop", "web-old", 2, 2, 0, "2026-12-01T10:00:00Z"));
    open("shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 1; }));
    QHeaderView* header = table()->tableView()->horizontalHeader();
    EXPECT_EQ((QList<int>{header->sectionSize(1), header->sectionSize(2), header->sectionSize(3), header->sectionSize(4)}),
              (QList<int>{150, 52, 62, 64}));
    // (section, asked, kept): each resize stays between the column's minimum and maximum.
    for (const auto& [section, asked, kept] :
         std::vector<std::tuple<int, int, int>>{{2, 10, 44}, {2, 500, 72}, {3, 20, 52}, {3, 200, 84}, {4, 1, 48},
                                                {4, 300, 92}, {1, 30, 100}, {1, 400, 400}, {0, 50, 220}}) {
        header->resizeSection(section, asked);
        EXPECT_EQ(header->sectionSize(section), kept) << section << " asked " << asked;
    }
    view->resize(420, 360);
    runUntil([] { return false; }, 50);
    EXPECT_GE(header->sectionSize(0), 220) << "a narrow window scrolls rather than squeezing the name";
}

TEST_F(PodTableViewTest, AStoredIPSortShowsNameWithANotice)
{
    server.seed(typedPod("shop", "b", 1, 1, 0, "2026-12-01T10:00:00Z"));
    server.seed(typedPod("shop", "a", 1, 1, 0, "2026-12-01T10:00:00Z"));
    defaults->set(PodBrowseState::preferencesKey("admin"),
                  json::parse(R"({"version":1,"filter":"","metrics":false,"wide":false,
                                  "sort":{"column":"IP","reverse":true,"compatibility":"genericOnly","schemaType":"string"}})"));
    open("shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 2; }));
    EXPECT_EQ(names(), (QStringList{"a", "b"}));
    auto* notice = TableViewFixture::find<QLabel>(view.get(), "Sort notice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), "Sorting by Name here. Your IP sort will return when available.");
    TableViewFixture::screenshot(view.get(), "pod-table-sort-notice");
    clickHeader("Name"); // Name ascending is shown: the first click asks for descending
    ASSERT_TRUE(runUntil([&] { return names() == QStringList{"b", "a"}; }));
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(PodTableViewTest, AnEmptyNamespaceOffersAllNamespaces)
{
    open("team-a");
    ASSERT_TRUE(runUntil([&] {
        auto* empty = TableViewFixture::placeholder(view.get());
        return empty && empty->content().title == "No pods in team-a";
    }));
    auto* empty = TableViewFixture::placeholder(view.get());
    EXPECT_EQ(empty->content().description,
              "Nothing runs in this namespace. See the whole cluster, or switch namespace in the toolbar.");
    TableViewFixture::screenshot(view.get(), "pod-table-empty");
    ASSERT_TRUE(empty->primaryButton());
    EXPECT_EQ(empty->primaryButton()->text(), "Show all namespaces");
    empty->primaryButton()->click();
    ASSERT_TRUE(runUntil([&] { return session->namespaceScope() == ClusterSession::NamespaceScope::all(); }));
}

TEST_F(PodTableViewTest, FilterAndWideCarryOverToTheResourceTableAcrossNamespaces)
{
    server.seed(typedPod("shop", "web-7d9", 1, 1, 0, "2026-12-01T10:00:00Z"));
    server.seed(typedPod("shop", "api-1", 1, 1, 0, "2026-12-01T10:00:00Z"));
    open("shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 2; }));
    auto* filter = TableViewFixture::find<QLineEdit>(view.get(), "Filter");
    ASSERT_TRUE(filter);
    QTest::keyClicks(filter, "wb7");
    ASSERT_TRUE(runUntil([&] { return names() == QStringList{"web-7d9"}; }));
    TableViewFixture::find<QToolButton>(view.get(), "Wide columns")->click();
    ASSERT_TRUE(runUntil([&] { return TableViewFixture::headers(table()->model()).contains("Node"); }));
    EXPECT_EQ(browse->filter(), "wb7");
    EXPECT_TRUE(browse->wide());
    const json::value* stored = defaults->value(PodBrowseState::preferencesKey("admin"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("filter"), "wb7");

    // "Show all namespaces" hands the pods to the resource table, which shows the same choices.
    session->selectNamespace(ClusterSession::NamespaceScope::all());
    ASSERT_TRUE(runUntil([&] { return !session->usesPodWatcher() && session->resourceWatcher(); }));
    auto* generic = showResourceTable();
    ASSERT_TRUE(runUntil([&] { return generic->model()->rowCount() == 1; }));
    EXPECT_EQ(generic->model()->rowAt(0)->name, "web-7d9");
    EXPECT_EQ(TableViewFixture::find<QLineEdit>(view.get(), "Filter")->text(), "wb7");
    EXPECT_TRUE(TableViewFixture::find<QToolButton>(view.get(), "Wide columns")->isChecked());
    const QStringList headers = TableViewFixture::headers(generic->model());
    EXPECT_TRUE(headers.contains("Namespace"));
    EXPECT_TRUE(headers.contains("Node"));
    EXPECT_TRUE(headers.contains("IP"));
    TableViewFixture::screenshot(view.get(), "pods-all-namespaces-carried-over");
}

TEST_F(PodTableViewTest, ASelectorSetInThePodTableListsOnlyItsMatchesInTheResourceTable)
{
    json::object web = typedPod("shop", "web-7d9", 1, 1, 0, "2026-12-01T10:00:00Z");
    web["metadata"].as_object()["labels"] = json::object{{"app", "web"}};
    server.seed(web);
    server.seed(typedPod("shop", "api-1", 1, 1, 0, "2026-12-01T10:00:00Z"));
    open("shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 2; }));
    auto* selectors = TableViewFixture::find<tables::ui::SelectorFilterButton>(view.get(), "Selectors");
    ASSERT_TRUE(selectors);
    QTest::mouseClick(selectors, Qt::LeftButton);
    ASSERT_TRUE(selectors->labelField());
    QTest::keyClicks(selectors->labelField(), "app=web");
    QTest::keyClick(selectors->labelField(), Qt::Key_Return);
    EXPECT_FALSE(selectors->isEditorShown());

    // Pods under a selector leave the typed watch: the window shows them in the resource table.
    ASSERT_TRUE(runUntil([&] { return !session->usesPodWatcher() && session->resourceWatcher(); }));
    EXPECT_EQ(session->labelSelector(), "app=web");
    auto* generic = showResourceTable();
    ASSERT_TRUE(runUntil([&] { return generic->model()->rowCount() == 1; }));
    EXPECT_EQ(generic->model()->rowAt(0)->name, "web-7d9");
    auto* shown = TableViewFixture::find<tables::ui::SelectorFilterButton>(view.get(), "Selectors");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->toolTip(), "Active: -l app=web");
    TableViewFixture::screenshot(view.get(), "pods-selector-active");
}

TEST_F(PodTableViewTest, APodThatTookTheSelectedPodsPlaceIsNotHighlightedAndAClickSelectsIt)
{
    server.seed(typedPod("shop", "web-a", 1, 1, 0, "2026-12-10T10:00:00Z"));
    server.seed(typedPod("shop", "web-b", 1, 1, 0, "2026-12-11T10:00:00Z"));
    open("shop");
    ASSERT_TRUE(runUntil([&] { return names() == QStringList{"web-a", "web-b"}; }));
    QTableView* list = table()->tableView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(runUntil([&] { return browse->selection() && browse->selection()->name == "web-a"; }));

    // Replaced as a ReplicaSet replaces a pod: the new one lands on the same row.
    server.remove({{"", "pods"}, "shop", "web-a"});
    server.seed(typedPod("shop", "web-a2", 1, 1, 0, "2026-12-10T11:00:00Z"));
    ASSERT_TRUE(runUntil([&] { return names() == QStringList{"web-a2", "web-b"}; }));
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty()) << "another pod must not look selected";
    EXPECT_EQ(browse->selection()->name, "web-a") << "the selection stays with the pod that went";

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(runUntil([&] { return browse->selection() && browse->selection()->name == "web-a2"; }));
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
}

TEST_F(PodTableViewTest, AFailedConnectionShowsConnectionFailedWithRetry)
{
    open("shop");
    session->bindContext("closed"); // a port nothing listens on
    ASSERT_TRUE(runUntil([&] {
        auto* failed = TableViewFixture::placeholder(view.get());
        return failed && failed->content().title == "Connection failed";
    }, 60000));
    auto* failed = TableViewFixture::placeholder(view.get());
    EXPECT_TRUE(failed->content().mono);
    EXPECT_FALSE(failed->content().description.isEmpty());
    ASSERT_TRUE(failed->primaryButton());
    EXPECT_EQ(failed->primaryButton()->text(), "Retry");
    TableViewFixture::screenshot(view.get(), "pod-table-connection-failed");
}

} // namespace
} // namespace dorvane::tables::ui
