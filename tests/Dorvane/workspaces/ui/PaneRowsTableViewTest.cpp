// A pane's rows follow every publication, and repaint only when the change reaches the rows they
// show: a busy list of thousands of rows changes mostly below them.
#include "Dorvane/workspaces/ui/PaneRowsItemModel.h"
#include "Dorvane/workspaces/ui/PaneRowsTableView.h"

#include "Platform/async/MainExecutor.h"
#include "Platform/ui/QtMainExecutor.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/watch/WatchTableBuilders.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>

using namespace dorvane;
using namespace dorvane::watch::testing;
using dorvane::test::uiApplication;
using dorvane::test::waitUntil;
using dorvane::workspaces::ui::PaneRowsItemModel;
using dorvane::workspaces::ui::PaneRowsTableView;
using Kind = watch::TableWatchEvent::Kind;

namespace {

constexpr int rowHeight = 20;

std::string podName(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "pod-%03d", index);
    return name;
}

watch::TableRow podRow(const std::string& name, const std::string& cell = "Running")
{
    return pod("default", name, {client::JSONValue(name), client::JSONValue(cell)});
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// 200 pods under a view about ten rows tall, beside a label that marks when a paint pass is over.
class PaneRowsTableViewTest : public ::testing::Test {
protected:
    PaneRowsTableViewTest()
    {
        watch::ResourceWatcher::Environment environment = watch::ResourceWatcher::Environment::standard();
        environment.backgroundRows = std::numeric_limits<std::size_t>::max(); // published at once
        watcher = watch::ResourceWatcher::create(environment);
        watch::ResourceWatcher::Snapshot snapshot;
        for (int i = 0; i < 200; ++i)
            snapshot.put(std::make_shared<const watch::RowItem>(*watch::RowItem::from(podRow(podName(i)))));
        watcher->applySnapshot(std::move(snapshot), nameColumns(), "1");
        rows.setWatcher(watcher, false);

        auto* layout = new QVBoxLayout(&window);
        marker = new QLabel("marker", &window);
        layout->addWidget(marker);
        view = new PaneRowsTableView(&window);
        view->setModel(&rows);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setMinimumSectionSize(1);
        view->verticalHeader()->setDefaultSectionSize(rowHeight);
        view->verticalHeader()->hide();
        view->horizontalHeader()->hide();
        layout->addWidget(view);
        window.resize(300, 10 * rowHeight + 40);
        window.show();
        viewportPaints = std::make_unique<PaintCounter>(view->viewport());
        markerPaints = std::make_unique<PaintCounter>(marker);
        settle();
    }
    ~PaneRowsTableViewTest() override { rows.setWatcher(nullptr, false); }

    // Until a paint pass has run after everything asked of the view so far: a repaint of the
    // marker, in the same pass as any of the viewport.
    void settle()
    {
        const int before = markerPaints->paints;
        marker->update();
        ASSERT_TRUE(waitUntil([&] { return markerPaints->paints > before; }));
    }
    void publish(Kind kind, const std::string& name, const std::string& cell = "Running")
    {
        watcher->apply(event(kind, {podRow(name, cell)}));
        watcher->publish();
    }
    // The names the view shows from its top, as it maps its pixels to rows.
    std::vector<std::string> shownNames(int count) const
    {
        std::vector<std::string> names;
        for (int k = 0; k < count; ++k) {
            const QModelIndex index = view->indexAt(QPoint(10, k * rowHeight + rowHeight / 2));
            names.push_back(index.data().toString().toStdString());
        }
        return names;
    }

    QApplication& application = uiApplication(); // first: the widgets below need it
    dorvane::ui::QtMainLoop loop;
    async::ScopedMainExecutor mainExecutor{boost::asio::any_io_executor(loop.executor())};
    std::shared_ptr<watch::ResourceWatcher> watcher;
    PaneRowsItemModel rows;
    QWidget window;
    QLabel* marker = nullptr;
    PaneRowsTableView* view = nullptr;
    std::unique_ptr<PaintCounter> viewportPaints;
    std::unique_ptr<PaintCounter> markerPaints;
};

struct ChangeCase {
    const char* name;
    int scrolledTo; // the first shown row
    Kind kind;
    std::string pod;
    std::string cell;
    bool repaints;
};

} // namespace

TEST_F(PaneRowsTableViewTest, RepaintsOnlyForChangesThatReachTheShownRowsAndFollowsEveryOne)
{
    const std::vector<ChangeCase> cases = {
        {"added below", 0, Kind::added, "pod-150a", "Running", false},
        {"removed below", 0, Kind::deleted, "pod-180", "Running", false},
        {"changed below", 0, Kind::modified, "pod-170", "Failed", false},
        {"added among the shown", 0, Kind::added, "pod-003a", "Running", true},
        {"removed among the shown", 0, Kind::deleted, "pod-002", "Running", true},
        {"changed among the shown", 0, Kind::modified, "pod-004", "Failed", true},
        {"added above the shown", 100, Kind::added, "pod-010a", "Running", true},
        {"changed above the shown", 100, Kind::modified, "pod-020", "Failed", false},
        {"removed above the shown", 100, Kind::deleted, "pod-030", "Running", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->scrollTo(rows.index(c.scrolledTo), QAbstractItemView::PositionAtTop);
        settle();
        ASSERT_EQ(view->rowAt(0), c.scrolledTo);
        const int maximum = view->verticalScrollBar()->maximum();
        const int before = viewportPaints->paints;
        publish(c.kind, c.pod, c.cell);
        EXPECT_EQ(view->verticalHeader()->count(), rows.rowCount());
        // The delayed layout has run once the scroll range follows; then a paint pass.
        const int grown = c.kind == Kind::added ? 1 : c.kind == Kind::deleted ? -1 : 0;
        ASSERT_TRUE(waitUntil([&] { return view->verticalScrollBar()->maximum() == maximum + grown; }));
        settle();
        EXPECT_EQ(viewportPaints->paints > before, c.repaints);
        // What the view maps to its rows is the published order, wherever it is scrolled.
        const int first = view->rowAt(0);
        ASSERT_GE(first, 0);
        std::vector<std::string> expected;
        for (int k = 0; k < 5; ++k)
            expected.push_back((*watcher->snapshot())[std::size_t(first + k)]->name);
        EXPECT_EQ(shownNames(5), expected);
    }
}

TEST_F(PaneRowsTableViewTest, ManyRemovalsInOnePublicationLeaveTheHeaderCountingTheRows)
{
    for (int i = 20; i < 200; i += 2)
        watcher->apply(event(Kind::deleted, {podRow(podName(i))}));
    watcher->publish();
    settle();
    EXPECT_EQ(rows.rowCount(), 110);
    EXPECT_EQ(view->verticalHeader()->count(), 110);
    view->scrollToBottom();
    settle();
    EXPECT_EQ(view->rowAt(view->viewport()->height() - 1), 109) << "the last row ends the scroll range";
    EXPECT_EQ(view->indexAt(QPoint(10, view->viewport()->height() - rowHeight / 2)).data().toString(),
              QString::fromStdString(podName(199)));
}
