// The event stream mode of a cluster window, driven offscreen against the demo cluster of the test
// API server: the live list, its filters, grouping, pause, the detail and its Involved link.
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/events/FirehoseModel.h"
#include "Dorvane/events/ui/FirehoseChoiceMenu.h"
#include "Dorvane/events/ui/FirehoseDetail.h"
#include "Dorvane/events/ui/FirehoseListItems.h"
#include "Dorvane/events/ui/FirehoseView.h"
#include "Dorvane/shell/MenuCommands.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <boost/json.hpp>

#include <cmath>

namespace dorvane::shell::testing {
namespace {

using events::ui::FirehoseView;

// Opens a cluster window in event stream mode, works it by mouse, keyboard, menu action or model
// call, and compares the widgets with the model behind them. The test server supplies the events,
// and tests change its rate, add an event or make it refuse the request. Updates arrive through
// the event loop, so a test waits with runUntil for the state it needs before reading what depends
// on it; what is checked directly after an action must already hold when the action returns. The
// helper skips buttons hidden within the given root and returns null when none matches, so it can
// also prove a button absent.
QPushButton* buttonNamed(QWidget* root, const QString& name)
{
    for (auto* button : root->findChildren<QPushButton*>())
        if (button->isVisibleTo(root) && (button->accessibleName() == name || button->text() == name))
            return button;
    return nullptr;
}

class FirehoseViewTest : public ShellBench {
protected:
    // Set by openStream and null before it, so a test may use it only after asserting the pane
    // that openStream returned.
    ui::ClusterWindow* window = nullptr;

    FirehoseView* openStream()
    {
        // The predicate is the sign that the window is ready: the stream's view exists. If no
        // window comes back the result is null, which each test asserts against first.
        window = openInMode(WindowMode::firehose, Qt::Key_1, {1400, 820},
                            [](ui::ClusterWindow& shown) { return shown.firehoseView() != nullptr; });
        return window ? window->firehoseView() : nullptr;
    }
    QString status(FirehoseView* pane) const { return pane->statusLabel()->text(); }
    // Counts top-level rows only, so in the grouped list this is the number of headers, not of
    // events.
    int shownRows(FirehoseView* pane) const { return pane->list()->model()->rowCount(); }
};

TEST_F(FirehoseViewTest, ShowsTheLiveStreamFiltersItAndClearsTheFilters)
{
    auto* pane = openStream();
    ASSERT_NE(pane, nullptr);
    auto& model = pane->model();
    // The text is awaited rather than the model's state, so the label itself has caught up by the
    // time it is compared.
    ASSERT_TRUE(runUntil([&] { return status(pane).startsWith(QString::fromUtf8("live \u00b7 ")); })) << status(pane).toStdString();
    // Read once, so that the label and the list are both held to the same number.
    const int retained = int(model.rows().size());
    EXPECT_EQ(status(pane), QString::fromUtf8("live \u00b7 %1").arg(retained));
    // The demo cluster must hold more than 50 events; the same bound later tells that the cleared
    // filters have brought the full list back.
    EXPECT_GT(retained, 50);
    EXPECT_EQ(shownRows(pane), retained);
    EXPECT_TRUE(window->windowTitle().size() > 0);
    dorvane::test::saveInBothAppearances(window, "events", "live-stream");

    // The preset: only the certificate warnings of k3s.
    auto* presets = pane->findChild<events::ui::FirehoseChoiceMenu*>();
    ASSERT_NE(presets, nullptr);
    // Filters are a value: the test copies them, changes one member and hands the whole back, so
    // the other filters stay as they were.
    auto filters = model.filters();
    filters.preset = events::Preset::k3sCertExpiry;
    model.setFilters(filters);
    // Exactly two of the demo cluster's events pass this preset.
    ASSERT_TRUE(runUntil([&] { return shownRows(pane) == 2; }));
    auto* clear = buttonNamed(pane, "Clear filters");
    ASSERT_NE(clear, nullptr) << "the filter bar offers to clear an active filter";

    // A search that hides every row under the preset: the preset's placeholder.
    QTest::keyClicks(pane->searchField(), "no-such-thing");
    ASSERT_TRUE(runUntil([&] { return showsText(pane, "No events match"); }));
    EXPECT_TRUE(showsText(
        pane, "No retained events pass the active filters, including k3s certificate expiry. This is not a health check."));
    saveScreenshot(window, "events-no-match-preset");

    // Without the preset, the count of what the stream holds, and the placeholder's own button.
    filters = model.filters();
    // The filters were read again just before this, because the typed search is now part of them.
    // Writing back the earlier copy would drop the search and show rows instead of the
    // placeholder.
    filters.preset.reset();
    model.setFilters(filters);
    // The number is built anew on each poll, since the stream may gain events while the test
    // waits.
    ASSERT_TRUE(runUntil([&] {
        return showsText(pane, QString("The stream holds %1 events; none pass the active filters.").arg(model.rows().size()));
    }));
    auto* placeholder = pane->findChild<components::ui::EmptyState*>();
    ASSERT_NE(placeholder, nullptr);
    ASSERT_NE(placeholder->primaryButton(), nullptr);
    QTest::mouseClick(placeholder->primaryButton(), Qt::LeftButton);
    // The model and the search field are cleared by the time the click returns; the list follows
    // later and is awaited below.
    EXPECT_FALSE(model.hasActiveFilters());
    EXPECT_TRUE(pane->searchField()->text().isEmpty());
    ASSERT_TRUE(runUntil([&] { return shownRows(pane) > 50; }));
    // With no filter active the bar hides its button, and buttonNamed passes over hidden ones.
    EXPECT_EQ(buttonNamed(pane, "Clear filters"), nullptr);

    // Warnings only, through the segmented picker.
    for (auto* button : pane->findChildren<QToolButton*>())
        if (button->text() == "Warnings")
            QTest::mouseClick(button, Qt::LeftButton);
    // Both bounds are needed: an empty list or an unfiltered one would each satisfy one half
    // alone.
    ASSERT_TRUE(runUntil([&] { return shownRows(pane) > 0 && shownRows(pane) < int(model.rows().size()); }));
    for (const auto& row : model.visibleRows())
        EXPECT_NE(row->type, "Normal");
    model.clearFilters();
}

TEST_F(FirehoseViewTest, GroupsByObjectAndOpensTheInvolvedObjectFromTheDetail)
{
    auto* pane = openStream();
    ASSERT_NE(pane, nullptr);
    auto& model = pane->model();
    // Both conditions are awaited because the test goes on to select one of the rows.
    ASSERT_TRUE(runUntil([&] { return model.state() == events::FirehoseModel::StreamState::live() && shownRows(pane) > 0; }));

    auto* detail = window->findChild<events::ui::FirehoseDetail*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(showsText(detail, "Nothing selected"));

    // A warning about a pod: select it in the list.
    events::FirehoseEventPtr chosen;
    // The last match is kept. It must involve a pod, because the Involved link is followed to the
    // pods table at the end.
    for (const auto& row : model.rows())
        if (row->reason == "BackOff" && row->involvedObject && row->involvedObject->kind == "Pod")
            chosen = row;
    ASSERT_TRUE(chosen);
    auto* items = qobject_cast<events::ui::FirehoseListItems*>(pane->list()->model());
    // The row is found by the event's id, as its position depends on what else the stream holds.
    pane->list()->setCurrentIndex(items->indexOf(chosen->id()));
    // The list passes its selection to the model at once, while the detail is filled later and is
    // awaited.
    ASSERT_EQ(model.selectedID(), chosen->id());
    ASSERT_TRUE(runUntil([&] { return showsText(detail, "Provenance"); }));
    EXPECT_TRUE(showsText(detail, "BackOff"));
    EXPECT_TRUE(showsText(detail, "Occurrences"));
    dorvane::test::saveInBothAppearances(window, "events", "detail");

    // Grouped: one header per object, the selection kept.
    auto* group = [&]() -> QToolButton* {
        for (auto* b : pane->findChildren<QToolButton*>())
            if (b->text() == "Group by object")
                return b;
        return nullptr;
    }();
    ASSERT_NE(group, nullptr);
    QTest::mouseClick(group, Qt::LeftButton);
    // The model switches at once, whereas the list's items regroup with a later update.
    ASSERT_TRUE(model.grouped());
    ASSERT_TRUE(runUntil([&] { return items->grouped(); }));
    // There are fewer headers than events as soon as one object has more than one event.
    EXPECT_LT(shownRows(pane), int(model.rows().size()));
    const auto header = items->index(0, 0);
    // The leading space and the missing plural let this match "1 event" as well as "4 events".
    EXPECT_TRUE(items->data(header, Qt::AccessibleTextRole).toString().contains(" event"));
    // The event now sits under a header, so its index has changed; looking it up by id proves that
    // the selection followed it.
    EXPECT_EQ(pane->list()->currentIndex(), items->indexOf(chosen->id()));
    dorvane::test::saveInBothAppearances(window, "events", "grouped");

    // The Involved link selects the pod in its table.
    components::ui::ObjectLink* link = nullptr;
    // The loop keeps the last link found in the detail.
    for (auto* candidate : detail->findChildren<components::ui::ObjectLink*>())
        link = candidate;
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    // Following the link takes two changes, both awaited: the session selects the pods kind, and
    // the window leaves the event stream mode, which empties activeMode.
    ASSERT_TRUE(runUntil([&] {
        auto* session = window->session();
        return session->selectedKind() && session->selectedKind()->isCorePods() && !window->selection().activeMode();
    }));
    // The selected row is compared with the uid in the event's involved object, so a pod that
    // merely shares the name would not do.
    EXPECT_TRUE(runUntil([&] { return window->selection().selectedRowID() == chosen->involvedObject->uid; }));
}

TEST_F(FirehoseViewTest, NewEventsChangeOnlyTheRowsTheyTouch)
{
    auto* pane = openStream();
    ASSERT_NE(pane, nullptr);
    auto& model = pane->model();
    // More than 20 rows keep the two watched rows apart: with 21, the low one is row 11 and the
    // selected one row 5.
    ASSERT_TRUE(runUntil([&] { return model.state() == events::FirehoseModel::StreamState::live() && shownRows(pane) > 20; }));
    auto* items = pane->list()->model();
    int resets = 0;
    QObject::connect(items, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // A row low in the list, and the one selected: both must stay what they were.
    const QPersistentModelIndex low(items->index(shownRows(pane) - 10, 0));
    // The persistent index moves along with its row when others are inserted above it; its id is
    // noted to show that it still stands for the same event.
    const QString lowID = low.data(events::ui::FirehoseListItems::idRole).toString();
    pane->list()->setCurrentIndex(items->index(5, 0));
    const QString selectedID = pane->list()->currentIndex().data(events::ui::FirehoseListItems::idRole).toString();
    // Scrolled to the middle, the list has room to move either way, so a jump back would show in
    // the bar's value.
    pane->list()->verticalScrollBar()->setValue(pane->list()->verticalScrollBar()->maximum() / 2);
    const int scrolled = pane->list()->verticalScrollBar()->value();

    server.setEventRate(40);
    int published = 0;
    auto counting = model.rowsChanged.connect([&] { ++published; });
    // Several publications are awaited, so that rows are added again to a list that has already
    // been changed.
    ASSERT_TRUE(runUntil([&] { return published >= 4; }, 15000));
    server.setEventRate(0);
    // The slot writes to a local variable, so it is disconnected once the count has been reached.
    counting.disconnect();

    EXPECT_EQ(resets, 0) << "a publication resets the list";
    // The low row's event may have dropped out of the list as new ones came in, which makes the
    // index invalid; only a surviving row must still be the same event.
    if (low.isValid()) {
        EXPECT_EQ(low.data(events::ui::FirehoseListItems::idRole).toString(), lowID);
    }
    EXPECT_EQ(pane->list()->currentIndex().data(events::ui::FirehoseListItems::idRole).toString(), selectedID);
    // Rows inserted above may push the value up, so only a smaller value counts as scrolling back.
    EXPECT_GE(pane->list()->verticalScrollBar()->value(), scrolled) << "the list scrolled back";
    EXPECT_EQ(shownRows(pane), int(model.visibleRows().size()));
}

TEST_F(FirehoseViewTest, CtrlFFocusesTheSearchAndTheViewMenuPausesTheStream)
{
    auto* pane = openStream();
    ASSERT_NE(pane, nullptr);
    auto& model = pane->model();
    ASSERT_TRUE(runUntil([&] { return model.state() == events::FirehoseModel::StreamState::live(); }));

    // The key goes to the window rather than to the pane, so the shortcut must work without the
    // pane having the focus.
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(runUntil([&] { return pane->searchField()->hasFocus(); }, 5000));

    auto* pause = app->action(MenuCommand::pauseEventStream);
    // The menu's action is updated later than the model, so both its enabling and its check mark
    // are awaited.
    ASSERT_TRUE(runUntil([&] { return pause->isEnabled(); }));
    EXPECT_FALSE(pause->isChecked());
    pause->trigger();
    // The model, the button and the label have changed by the time the trigger returns.
    EXPECT_TRUE(model.paused());
    EXPECT_EQ(pane->pauseButton()->text(), "Resume");
    EXPECT_EQ(status(pane), "paused");
    ASSERT_TRUE(runUntil([&] { return pause->isChecked(); }));

    const auto frozen = model.rows().size();
    server.setEventRate(20);
    // Events keep arriving during the pause but are counted apart; 3 are enough to give the label
    // its suffix.
    ASSERT_TRUE(runUntil([&] { return model.pendingWhilePaused() >= 3; }));
    server.setEventRate(0);
    // The rows must stay as they were at the pause, although at least three events have come in
    // since.
    EXPECT_EQ(model.rows().size(), frozen);
    EXPECT_TRUE(status(pane).startsWith(QString::fromUtf8("paused \u00b7 "))) << status(pane).toStdString();
    EXPECT_TRUE(status(pane).endsWith(" new"));
    saveScreenshot(window, "events-paused");

    QTest::mouseClick(pane->pauseButton(), Qt::LeftButton);
    EXPECT_FALSE(model.paused());
    // The comparison is made without waiting, so the held-back events must join the rows within
    // the click itself.
    EXPECT_GT(model.rows().size(), frozen) << "resuming shows what was buffered at once";
    EXPECT_EQ(pane->pauseButton()->text(), "Pause");
    ASSERT_TRUE(runUntil([&] { return !pause->isChecked(); }));
}

// A row without a message is one line high among rows of two; the list lays them out as they are.
TEST_F(FirehoseViewTest, ARowWithoutAMessageStaysOneLineHigh)
{
    auto* pane = openStream();
    ASSERT_NE(pane, nullptr);
    auto& model = pane->model();
    ASSERT_TRUE(runUntil([&] { return model.state() == events::FirehoseModel::StreamState::live() && shownRows(pane) > 0; }));
    // The event has no message, which is the point of the test. Its time lies far ahead of the
    // others, so it sorts to the top, where a row follows it for comparison.
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Event","metadata":{"namespace":"default","name":"quiet"},
        "type":"Normal","reason":"Quiet","involvedObject":{"kind":"Pod","namespace":"default","name":"web-0"},
        "lastTimestamp":"2099-01-01T00:00:00Z"})")
                    .as_object());
    auto* items = qobject_cast<events::ui::FirehoseListItems*>(pane->list()->model());
    // The row is searched for on each call, because arriving events can move it and an index kept
    // from earlier could point to another event.
    const auto quietRow = [&] {
        for (int row = 0; row < shownRows(pane); ++row)
            if (const auto event = items->eventAt(items->index(row, 0)); event && event->reason == "Quiet")
                return items->index(row, 0);
        return QModelIndex();
    };
    ASSERT_TRUE(runUntil([&] { return quietRow().isValid(); }));
    // The list is given the chance to lay out the new row before its rectangles are read.
    QApplication::processEvents();
    const auto quiet = quietRow();
    const auto talking = items->index(quiet.row() + 1, 0);
    // The neighbour must have a message of its own, otherwise the heights would have no reason to
    // differ.
    ASSERT_TRUE(items->eventAt(talking) && items->eventAt(talking)->message);
    EXPECT_LT(pane->list()->visualRect(quiet).height(), pane->list()->visualRect(talking).height());
}

// The filter bar's symbols are drawn in the appearance's text colour, so that they read on dark too.
TEST_F(FirehoseViewTest, TheFilterBarsSymbolsFollowTheAppearance)
{
    auto* pane = openStream();
    ASSERT_NE(pane, nullptr);
    // Edge pixels of a symbol are partly transparent, so the most opaque pixel gives its true
    // colour. An icon without any ink leaves the result transparent, which the alpha check below
    // catches.
    const auto ink = [](const QIcon& icon) {
        const QImage image = icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
        QColor inked(Qt::transparent); // the most opaque pixel
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() > inked.alpha())
                    inked = pixel;
        return inked;
    };
    for (const auto appearance : {dorvane::test::Appearance::light, dorvane::test::Appearance::dark}) {
        dorvane::test::applyAppearance(window, appearance);
        QApplication::processEvents();
        // Read after the appearance has been applied, as the ground differs between light and
        // dark.
        const double ground = pane->palette().color(QPalette::Window).lightnessF();
        QList<QToolButton*> buttons{pane->pauseButton()};
        for (auto* menu : pane->findChildren<events::ui::FirehoseChoiceMenu*>())
            if (menu->text() == "Presets")
                buttons.push_back(menu);
        // The pause button and the Presets menu; if the menu's text no longer matched, the loop
        // below would silently check one button fewer.
        ASSERT_EQ(buttons.size(), 2);
        for (auto* button : buttons) {
            const QColor shown = ink(button->icon());
            ASSERT_GT(shown.alpha(), 0) << button->text().toStdString();
            // Lightness runs from 0 to 1, and the absolute difference serves both appearances: on
            // a ground of 0.9 the ink must be darker than 0.6, on one of 0.2 lighter than 0.5.
            EXPECT_GT(std::abs(shown.lightnessF() - ground), 0.3) << button->text().toStdString();
        }
        // The search field's symbol is the icon of its first action, and it is held to a smaller
        // contrast than the buttons.
        const QColor glass = ink(pane->searchField()->actions().front()->icon());
        EXPECT_GT(std::abs(glass.lightnessF() - ground), 0.2);
    }
    dorvane::test::saveInBothAppearances(window, "events", "filter-bar");
}

TEST_F(FirehoseViewTest, ADeniedStreamShowsTheServersMessage)
{
    // The fault is set before the window opens, so that the stream's first request is already
    // refused.
    server.setFault("/api/v1/events",
                    kubetest::Fault::withStatus(403, R"({"kind":"Status","apiVersion":"v1","status":"Failure",
                        "message":"events is forbidden: User \"kubetest-admin\" cannot list resource \"events\" in API group \"\" at the cluster scope",
                        "reason":"Forbidden","code":403})"));
    auto* pane = openStream();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return showsText(pane, "Events access denied"); }));
    // The pane shows the message member of the Status object in the response body, word for word,
    // rather than a text made from the 403.
    EXPECT_TRUE(showsText(pane, "events is forbidden: User \"kubetest-admin\" cannot list resource \"events\" in API "
                                "group \"\" at the cluster scope"));
    EXPECT_EQ(status(pane), "denied");
    dorvane::test::saveInBothAppearances(window, "events", "denied");
}

} // namespace
} // namespace dorvane::shell::testing
