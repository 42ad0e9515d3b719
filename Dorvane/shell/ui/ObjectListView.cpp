#include "Dorvane/shell/ui/ObjectListView.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace dorvane::shell::ui {

ObjectListView::ObjectListView(WindowSelection& selection, QWidget* parent) : QWidget(parent), selection_(selection)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    model_ = new QStandardItemModel(this);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setAccessibleName("Objects");
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setAlternatingRowColors(true);
    layout->addWidget(list_);
    empty_ = new QLabel("No objects", this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setAccessibleName("No objects");
    layout->addWidget(empty_);

    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (applying_ || !index.isValid() || index.row() >= static_cast<int>(shown_.size()))
            return;
        selection_.selectRow(shown_[static_cast<std::size_t>(index.row())].id, false);
    });

    auto& session = selection_.session();
    auto follow = [this] {
        watcherRows_.disconnect();
        if (const auto& watcher = selection_.session().resourceWatcher())
            watcherRows_ = watcher->rowsChanged.connect([this] { reload(); });
        reload();
    };
    connections_.emplace_back(session.resourceWatcherChanged.connect(follow));
    connections_.emplace_back(session.podWatcher().podsChanged.connect([this] { reload(); }));
    connections_.emplace_back(selection_.changed.connect([this] { showSelection(); }));
    follow();
}

ObjectListView::~ObjectListView() = default;

void ObjectListView::reload()
{
    auto objects = listedObjects(selection_.session());
    const bool allNamespaces =
        selection_.session().namespaceScope() && !selection_.session().namespaceScope()->isNamed();
    if (objects != shown_) {
        applying_ = true;
        shown_ = std::move(objects);
        model_->clear();
        for (const auto& object : shown_) {
            QString text = QString::fromStdString(object.name);
            if (allNamespaces && object.namespaceName)
                text += QStringLiteral("  \u00b7  ") + QString::fromStdString(*object.namespaceName);
            auto* item = new QStandardItem(text);
            item->setData(QString::fromStdString(object.id), Qt::UserRole);
            model_->appendRow(item);
        }
        applying_ = false;
    }
    empty_->setVisible(shown_.empty());
    list_->setVisible(!shown_.empty());
    showSelection();
}

void ObjectListView::showSelection()
{
    const auto& id = selection_.selectedRowID();
    int row = -1;
    if (id) {
        for (std::size_t i = 0; i < shown_.size(); ++i) {
            if (shown_[i].id == *id) {
                row = static_cast<int>(i);
                break;
            }
        }
    }
    applying_ = true;
    if (row < 0)
        list_->selectionModel()->clearSelection();
    else if (list_->currentIndex().row() != row) {
        const auto index = model_->index(row, 0);
        list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        list_->scrollTo(index);
    }
    applying_ = false;
}

} // namespace dorvane::shell::ui
