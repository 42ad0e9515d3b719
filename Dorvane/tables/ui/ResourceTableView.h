// The main list of a cluster window for every kind but the core pods of one namespace: the rows of
// the session's main watcher under the server's columns, filtered and sorted by the table's
// projection, with a live age column, metric columns for pods and nodes, the wide switch, j/k
// movement, and a placeholder in place of rows when the watch failed or nothing is listed.
#pragma once

#include "Dorvane/tables/ProjectionRunner.h"
#include "Dorvane/tables/ResourceTableReprojection.h"
#include "Dorvane/tables/ResourceTableState.h"
#include "Dorvane/tables/ui/TableViewFrame.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
class UserDefaults;
} // namespace dorvane

namespace dorvane::tables {
class PodBrowseState;
}

namespace dorvane::tables::ui {

class ResourceTableItemModel;

class ResourceTableView : public TableViewFrame {
    Q_OBJECT

public:
    // `podBrowse` is the window's pod browse state, or null; session, defaults and podBrowse must
    // outlive the view.
    ResourceTableView(ClusterSession& session, UserDefaults& defaults, PodBrowseState* podBrowse,
                      QWidget* parent = nullptr);
    ~ResourceTableView() override;

    // The id of the selected row, as the window's selection binding holds it.
    std::optional<std::string> selection() const { return selection_; }
    // Shows the window's selection; an id the table does not show selects nothing.
    void setSelection(std::optional<std::string> id);

    const ResourceTableState& state() const { return *state_; }
    ResourceTableItemModel* model() const { return model_; }

Q_SIGNALS:
    // The user selected a row or cleared the selection, which `selection` holds (never emitted
    // for a cleared selection in pod mode).
    void selectionChanged();

protected:
    bool moveSelection(int step) override;

private:
    void watchWatcher();
    void refresh();
    void reproject(ResourceTableReprojection::Change change);
    MetricsStore::Samples samples(ResourceTableReprojection::Samples which) const;
    void applyPublication(const watch::RowDiff& change);
    void updateColumns();
    void sizeColumns();
    void updateOverlay();
    void updateToolbar();
    void updateSortIndicator();
    void restartMetricsTask();
    void headerClicked(int section);
    void userSelected();
    void rememberView();
    void restoreView();
    std::vector<CellComparator> columnComparators() const;

    std::unique_ptr<ResourceTableState> state_;
    ResourceTableReprojection reprojection_;
    std::unique_ptr<ProjectionRunner> runner_;
    ResourceTableItemModel* model_ = nullptr;
    std::optional<std::string> selection_;
    std::string columnIdentity_;
    bool sizedToRows_ = false; // the columns were sized to the first rows of their set
    bool applyingSelection_ = false;
    bool sortIndicatorUpdating_ = false;
    std::optional<std::string> rememberedCurrent_;
    int rememberedScroll_ = 0;
    std::vector<boost::signals2::scoped_connection> sessionConnections_;
    std::vector<boost::signals2::scoped_connection> watcherConnections_;
    boost::signals2::scoped_connection clockConnection_;
    boost::signals2::scoped_connection runnerConnection_;
};

// Builds the table for the window's centre column.
std::unique_ptr<QWidget> makeResourceTableView(ClusterSession& session, UserDefaults& defaults,
                                               PodBrowseState* podBrowse, QWidget* parent = nullptr);

} // namespace dorvane::tables::ui
