// The table of a cluster window for the core pods of one namespace without selectors: the session's
// typed pods with Name, Status, Ready, Restarts and Age, Node while wide, CPU and Memory while metrics
// are shown; filter, sort, wide and metrics live in the window's pod browse state.
#pragma once

#include "Dorvane/tables/ui/TableViewFrame.h"

#include <boost/signals2/connection.hpp>

#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::tables {
class PodBrowseState;
}

namespace dorvane::tables::ui {

class PodTableItemModel;

class PodTableView : public TableViewFrame {
    Q_OBJECT

public:
    // Session and browse state must outlive the view.
    PodTableView(ClusterSession& session, PodBrowseState& browse, QWidget* parent = nullptr);
    ~PodTableView() override;

    PodTableItemModel* model() const { return model_; }

protected:
    bool moveSelection(int step) override;

private:
    bool metricsShown() const;
    void refresh();
    void updateOverlay();
    void restartMetricsTask();
    void headerClicked(int section);
    void select(const std::string& uid);
    void userSelected();

    PodBrowseState& browse_;
    PodTableItemModel* model_ = nullptr;
    bool applyingSelection_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::tables::ui
