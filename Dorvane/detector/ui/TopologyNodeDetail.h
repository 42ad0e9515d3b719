// The inspector column of the topology mode: the selected node's kind, name, namespace and status
// chip, its conditions, the conditions timeline once the session has seen two transitions, and a
// way to the object in its own table. "Nothing selected" while the selection is not in the forest.
// Rebuilt from the newest forest after every poll.
#pragma once

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::components::ui {
class ConditionTimelineView;
class EmptyState;
}

namespace dorvane::detector {
class ClusterTopologyModel;
}

namespace dorvane::detector::ui {

class TopologyNodeDetail : public QWidget {
    Q_OBJECT
public:
    TopologyNodeDetail(std::shared_ptr<ClusterTopologyModel> model, std::shared_ptr<ClusterSession> session,
                       QWidget* parent = nullptr);
    ~TopologyNodeDetail() override;

    /// Null while nothing is selected.
    QPushButton* openButton() const { return open_; }
    /// Null while the node has fewer than two recorded transitions.
    components::ui::ConditionTimelineView* timeline() const { return timeline_; }
    components::ui::EmptyState* nothingSelected() const { return nothing_; }

private:
    void follow();

    std::shared_ptr<ClusterTopologyModel> model_;
    std::shared_ptr<ClusterSession> session_;
    QStackedWidget* pages_ = nullptr;
    components::ui::EmptyState* nothing_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* open_ = nullptr;
    components::ui::ConditionTimelineView* timeline_ = nullptr;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::detector::ui
