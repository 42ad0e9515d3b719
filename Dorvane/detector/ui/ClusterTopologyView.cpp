#include "Dorvane/detector/ui/ClusterTopologyView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/detector/ClusterTopologyModel.h"
#include "Dorvane/detector/TopologyPaneContent.h"
#include "Dorvane/detector/ui/TopologyRow.h"
#include "Dorvane/writes/ui/BusyIndicator.h"

#include <QHeaderView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace dorvane::detector::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

components::ui::EmptyState::Content placeholderContent(const EmptyPaneText& text, QString detail = {})
{
    components::ui::EmptyState::Content content{qs(text.title), qs(text.symbol), qs(text.description)};
    content.detail = std::move(detail);
    return content;
}

QString uidOf(const QStandardItem* item) { return item->data(TopologyRow::uidRole).toString(); }

} // namespace

ClusterTopologyView::ClusterTopologyView(std::shared_ptr<ClusterTopologyModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    setAccessibleName("Topology");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);

    loading_ = new QWidget(pages_);
    auto* loadingLayout = new QVBoxLayout(loading_);
    auto* indicator = new writes::ui::BusyIndicator(loading_);
    indicator->setAccessibleName("Loading the topology");
    indicator->setFixedSize(200, 10);
    indicator->show();
    loadingLayout->addStretch();
    loadingLayout->addWidget(indicator, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    pages_->addWidget(loading_);

    placeholder_ = new components::ui::EmptyState({}, pages_);
    pages_->addWidget(placeholder_);

    forest_ = new QWidget(pages_);
    auto* forestLayout = new QVBoxLayout(forest_);
    forestLayout->setContentsMargins(0, 0, 0, 0);
    forestLayout->setSpacing(0);
    bannerText_ = new components::ui::TokenLabel({}, DesignTokens::caption(), SystemColor::primary);
    bannerText_->setWordWrap(true);
    bannerText_->setSelectable(true);
    bannerText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    banner_ = new components::ui::StatusBanner(components::StatusSeverity::warning, true, bannerText_, forest_);
    banner_->setAccessibleName("Kinds not shown");
    auto* bannerLayout = new QVBoxLayout;
    bannerLayout->setContentsMargins(12, 8, 12, 8);
    bannerLayout->addWidget(banner_);
    forestLayout->addLayout(bannerLayout);
    tree_ = new QTreeView(forest_);
    tree_->setAccessibleName("Topology outline");
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setItemDelegate(new TopologyRow(tree_));
    itemModel_ = new QStandardItemModel(tree_);
    tree_->setModel(itemModel_);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (selecting_ || !current.isValid())
            return;
        model_->setSelectedID(current.data(TopologyRow::uidRole).toString().toStdString());
    });
    forestLayout->addWidget(tree_, 1);
    pages_->addWidget(forest_);
    layout->addWidget(pages_);

    connections_.emplace_back(model_->changed.connect([this] { showState(); }));
    connections_.emplace_back(model_->selectionChanged.connect([this] { selectShown(true); }));
    showState();
}

ClusterTopologyView::~ClusterTopologyView() { model_->stopPolling(); }

void ClusterTopologyView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_->startPolling();
}

void ClusterTopologyView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    model_->stopPolling();
}

void ClusterTopologyView::showState()
{
    using State = TopologyPaneContent::State;
    switch (TopologyPaneContent::state(*model_)) {
    case State::capiAbsent:
        placeholder_->setContent(placeholderContent(TopologyPaneContent::capiAbsentText()));
        pages_->setCurrentWidget(placeholder_);
        break;
    case State::unreadable:
        placeholder_->setContent(placeholderContent(TopologyPaneContent::unreadableText(model_->failures()),
                                                    qs(TopologyPaneContent::failureLines(model_->failures()))));
        pages_->setCurrentWidget(placeholder_);
        break;
    case State::noClusters:
        placeholder_->setContent(placeholderContent(TopologyPaneContent::noClustersText()));
        pages_->setCurrentWidget(placeholder_);
        break;
    case State::loading:
        pages_->setCurrentWidget(loading_);
        break;
    case State::outline:
        pages_->setCurrentWidget(forest_);
        break;
    }
    const auto banner = TopologyPaneContent::failureBanner(model_->failures());
    banner_->setVisible(banner.has_value());
    bannerText_->setText(qs(banner.value_or("")));
    updateOutline();
}

void ClusterTopologyView::updateOutline()
{
    // Expansion belongs to the outline, which forgets it for rows taken out: a row moved to a new
    // place, or made anew there, is expanded again as it was.
    expandedOfMoved_.clear();
    // Removing the current row moves the outline's current index: that is no choice of the user's.
    selecting_ = true;
    updateChildren(itemModel_->invisibleRootItem(), model_->roots());
    selecting_ = false;
    for (const auto& uid : std::as_const(expandedOfMoved_))
        if (auto* item = items_.value(uid); item && !tree_->isExpanded(item->index()))
            tree_->expand(item->index());
    expandedOfMoved_.clear();
    selectShown(false);
}

void ClusterTopologyView::updateChildren(QStandardItem* parent, const std::vector<TopologyNode>& nodes)
{
    // Most polls change a few rows: the siblings then stand as they stood, which their digests
    // tell without a UID made for each.
    bool inPlace = parent->rowCount() == int(nodes.size());
    for (int row = 0; inPlace && row < parent->rowCount(); ++row) {
        const QStandardItem* child = parent->child(row);
        const auto& node = nodes[std::size_t(row)];
        inPlace = digests_.value(child) == node.digest || uidOf(child) == qs(node.id);
    }
    if (!inPlace)
        arrangeChildren(parent, nodes);
    for (int row = 0; row < int(nodes.size()); ++row) {
        QStandardItem* item = parent->child(row);
        const auto& node = nodes[std::size_t(row)];
        if (digests_.value(item) == node.digest)
            continue;
        TopologyRow::fill(*item, node);
        if (node.children) {
            updateChildren(item, *node.children);
        } else if (item->rowCount() > 0) {
            for (int child = 0; child < item->rowCount(); ++child) {
                noteExpanded(item->child(child));
                forget(item->child(child));
            }
            item->removeRows(0, item->rowCount());
        }
        digests_.insert(item, node.digest);
    }
}

void ClusterTopologyView::arrangeChildren(QStandardItem* parent, const std::vector<TopologyNode>& nodes)
{
    QList<QString> uids;
    uids.reserve(qsizetype(nodes.size()));
    for (const auto& node : nodes)
        uids.push_back(qs(node.id));
    if (parent->rowCount() > 0) {
        const QSet<QString> wanted(uids.cbegin(), uids.cend());
        for (int row = parent->rowCount() - 1; row >= 0; --row)
            if (!wanted.contains(uidOf(parent->child(row)))) {
                noteExpanded(parent->child(row));
                forget(parent->child(row));
                parent->removeRow(row);
            }
    }
    for (int row = 0; row < int(nodes.size()); ++row) {
        if (QStandardItem* item = items_.value(uids.at(row))) {
            QStandardItem* holder = item->parent() ? item->parent() : itemModel_->invisibleRootItem();
            if (holder != parent || item->row() != row) {
                noteExpanded(item);
                item = holder->takeRow(item->row()).front();
                parent->insertRow(row, item);
            }
        } else {
            parent->insertRow(row, madeItem(nodes[std::size_t(row)]));
        }
    }
}

QStandardItem* ClusterTopologyView::madeItem(const TopologyNode& node)
{
    auto* item = new QStandardItem;
    item->setEditable(false);
    items_.insert(qs(node.id), item);
    TopologyRow::fill(*item, node);
    if (node.children)
        updateChildren(item, *node.children);
    digests_.insert(item, node.digest);
    return item;
}

void ClusterTopologyView::noteExpanded(QStandardItem* item)
{
    if (!item->hasChildren())
        return;
    if (tree_->isExpanded(item->index()))
        expandedOfMoved_.insert(uidOf(item));
    for (int row = 0; row < item->rowCount(); ++row)
        noteExpanded(item->child(row));
}

void ClusterTopologyView::forget(QStandardItem* item)
{
    for (int row = 0; row < item->rowCount(); ++row)
        forget(item->child(row));
    items_.remove(uidOf(item));
    digests_.remove(item);
}

void ClusterTopologyView::selectShown(bool reveal)
{
    selecting_ = true;
    const auto& selected = model_->selectedID();
    QStandardItem* item = selected ? items_.value(qs(*selected)) : nullptr;
    if (item) {
        const QModelIndex index = item->index();
        for (QModelIndex up = index.parent(); reveal && up.isValid(); up = up.parent())
            tree_->expand(up);
        tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        tree_->selectionModel()->clearSelection();
        tree_->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    selecting_ = false;
}

} // namespace dorvane::detector::ui
