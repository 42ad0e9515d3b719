// The table of a cluster window for the core pods of one namespace without selectors: the session's
// typed pods with Name, Status, Ready, Restarts and Age, Node while wide, CPU and Memory while metrics
// are shown; filter, sort, wide and metrics live in the window's pod browse state.
#pragma once

#include "Dorvane/tables/PodTableState.h"
#include "Dorvane/tables/ResourceAgeClock.h"
#include "Platform/async/OwnedTasks.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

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
}

namespace dorvane::tables {
class PodBrowseState;
}

namespace dorvane::tables::ui {

class FirstColumnFill;
class PodTableItemModel;

class PodTableView : public QWidget {
    Q_OBJECT

public:
    // Session and browse state must outlive the view.
    PodTableView(ClusterSession& session, PodBrowseState& browse, QWidget* parent = nullptr);
    ~PodTableView() override;

    QTableView* tableView() const { return table_; }
    PodTableItemModel* model() const { return model_; }
    void focusFilter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool metricsShown() const;
    void updateNoticePalette();
    void refresh();
    void updateOverlay();
    void restartMetricsTask();
    void headerClicked(int section);
    void select(const std::string& uid);
    void userSelected();

    ClusterSession& session_;
    PodBrowseState& browse_;
    ResourceAgeClock ageClock_;
    PodTableItemModel* model_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QToolButton* wideButton_ = nullptr;
    QToolButton* metricsButton_ = nullptr;
    QLabel* notice_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QTableView* table_ = nullptr;
    FirstColumnFill* nameFill_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    PodTableOverlay shownOverlay_;
    std::string metricsTaskID_;
    std::uint64_t clientGeneration_ = 0;
    bool applyingSelection_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
    std::optional<async::OwnedTasks::TaskId> metricsTask_;
    std::unique_ptr<async::OwnedTasks> tasks_; // last: cancelled first
};

} // namespace dorvane::tables::ui
