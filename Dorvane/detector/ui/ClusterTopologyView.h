// The topology pane of a cluster window: the outline of the Cluster API forest with the window's
// selection of one node, or the loading indicator, or why nothing shows. Polling runs while it is
// on screen. Each poll updates the outline in place by UID, so that expansion, selection and the
// scroll position stay.
#pragma once

#include <QHash>
#include <QSet>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <cstddef>
#include <memory>
#include <vector>

class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace dorvane::components::ui {
class EmptyState;
class StatusBanner;
class TokenLabel;
}

namespace dorvane::detector {
class ClusterTopologyModel;
struct TopologyNode;
}

namespace dorvane::detector::ui {

class ClusterTopologyView : public QWidget {
    Q_OBJECT
public:
    explicit ClusterTopologyView(std::shared_ptr<ClusterTopologyModel> model, QWidget* parent = nullptr);
    ~ClusterTopologyView() override;

    ClusterTopologyModel& model() const { return *model_; }
    QTreeView* outline() const { return tree_; }
    /// The outline's item of that UID; null when it is not shown.
    QStandardItem* item(const QString& uid) const { return items_.value(uid); }
    components::ui::EmptyState* placeholder() const { return placeholder_; }
    /// The banner naming the kinds that could not be listed; hidden when every kind was.
    components::ui::StatusBanner* failureBanner() const { return banner_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showState();
    void updateOutline();
    // Brings the children of `parent` in line with `nodes`, keeping the items whose UIDs stay in
    // place, and leaves alone each subtree whose digest is the one it was last brought in line with.
    void updateChildren(QStandardItem* parent, const std::vector<TopologyNode>& nodes);
    // Puts the items of `nodes` in their rows under `parent`: takes out the others, moves the kept
    // ones and makes the new ones.
    void arrangeChildren(QStandardItem* parent, const std::vector<TopologyNode>& nodes);
    // The node's item with its subtree, made before it is shown, so that it is announced once.
    QStandardItem* madeItem(const TopologyNode& node);
    void forget(QStandardItem* item);
    // Notes the UIDs of the expanded rows of the item's subtree before the outline forgets them
    // with the rows taken out.
    void noteExpanded(QStandardItem* item);
    // Marks the model's selection in the outline; `reveal` also expands the rows above it.
    void selectShown(bool reveal);

    std::shared_ptr<ClusterTopologyModel> model_;
    QStackedWidget* pages_ = nullptr;
    QWidget* loading_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    QWidget* forest_ = nullptr;
    components::ui::StatusBanner* banner_ = nullptr;
    components::ui::TokenLabel* bannerText_ = nullptr;
    QTreeView* tree_ = nullptr;
    QStandardItemModel* itemModel_ = nullptr;
    QHash<QString, QStandardItem*> items_;
    // The digest of the subtree each item and its children were last brought in line with; kept
    // here, not in a role, so that noting it tells the outline nothing.
    QHash<const QStandardItem*, std::size_t> digests_;
    QSet<QString> expandedOfMoved_; // during an update
    bool selecting_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::detector::ui
