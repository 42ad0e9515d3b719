// What the two tables of a cluster window share around their rows: the toolbar with the filter, the
// session's selectors and the wide and metrics switches (folding into a menu when narrow), the sort
// notice, the rows with a placeholder that stands in for them, j/k and "/" on the rows, the 5 s age
// clock and the metrics poll that restarts when its id changes.
#pragma once

#include "Dorvane/tables/ResourceAgeClock.h"
#include "Dorvane/tables/TableOverlay.h"
#include "Platform/async/OwnedTasks.h"

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::components::ui {
class EmptyState;
} // namespace dorvane::components::ui

namespace dorvane::tables::ui {

class FirstColumnFill;
class FoldingSwitchRow;
class SelectorFilterButton;

class TableViewFrame : public QWidget {
    Q_OBJECT

public:
    struct Setup {
        QString accessibleName;
        QString rowsName; // the accessible name of the rows
        QString wideHelp;
        int minimumSectionSize = 40;
        Qt::TextElideMode elideMode = Qt::ElideRight;
    };

    ~TableViewFrame() override;

    QTableView* tableView() const { return table_; }
    // The menu's filter command.
    void focusFilter();
    // The menu's selectors command: opens the selector editor, loaded with the session's selectors.
    void showSelectorEditor();
    SelectorFilterButton* selectorButton() const { return selectors_; }
    // The wide and metrics switches, folded into a menu where the toolbar has no room for them.
    FoldingSwitchRow* switchRow() const { return switches_; }

    // The menu's column switches: each is offered while the table offers its toolbar switch, and
    // writing one acts as a click on that switch.
    bool offersWideColumns() const;
    bool wideColumns() const;
    void setWideColumns(bool on);
    bool offersMetricsColumns() const;
    bool metricsColumns() const;
    void setMetricsColumns(bool on);

Q_SIGNALS:
    // A column switch was offered, withdrawn or turned.
    void columnSwitchesChanged();

protected:
    // The session must outlive the view and be owned by a shared pointer (the selector button keeps one).
    TableViewFrame(ClusterSession& session, const Setup& setup, QWidget* parent);

    // The rows' model; call once, before connecting to the table's selection model.
    void setRowsModel(QAbstractItemModel* model);
    // The line over the rows that says why the table does not sort as the user chose; hidden without one.
    void showNotice(const std::optional<std::string>& notice);
    // Shows `overlay` in place of the rows (the rows themselves when it is none); its action button
    // calls `run` with the overlay's action.
    void showOverlay(const TableOverlay& overlay, std::function<void(TableOverlay::Action)> run);
    bool showsOverlay() const { return shownOverlay_.kind != TableOverlay::Kind::none; }
    // Moves the selection by `step` rows; false when the key is left to the system (no rows).
    virtual bool moveSelection(int step) = 0;

    // Names the session's current client in a metrics task id; empty without one.
    std::string clientIdentity() const;
    // Cancels the poll when `id` differs from the last one; true when a new poll should then start.
    bool renewMetricsTask(const std::string& id);
    void startMetricsTask(boost::asio::awaitable<void> task, std::string name);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

    ClusterSession& session_;
    ResourceAgeClock ageClock_;
    QLineEdit* filter_ = nullptr;
    SelectorFilterButton* selectors_ = nullptr;
    QToolButton* wideButton_ = nullptr;
    QToolButton* metricsButton_ = nullptr;
    FoldingSwitchRow* switches_ = nullptr;
    QTableView* table_ = nullptr;
    FirstColumnFill* nameFill_ = nullptr;

private:
    void updateNoticePalette();
    void followColumnSwitches();

    QLabel* notice_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    TableOverlay shownOverlay_;
    std::array<bool, 4> columnSwitches_{}; // offered and on, wide then metrics, as last announced
    std::string metricsTaskID_;
    std::uint64_t clientGeneration_ = 0;
    boost::signals2::scoped_connection clientConnection_;
    std::optional<async::OwnedTasks::TaskId> metricsTask_;
    std::unique_ptr<async::OwnedTasks> tasks_; // last: cancelled first
};

} // namespace dorvane::tables::ui
