#include "Dorvane/shell/ui/ObjectListView.h"

#include "Dorvane/components/KindAppearance.h"
#include "Dorvane/components/ui/EmptyState.h"

#include <QItemSelectionModel>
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
    list_->setSpacing(0);
    list_->setStyleSheet("QListView::item { padding: 4px 8px; }");
    layout->addWidget(list_);
    empty_ = new components::ui::EmptyState({}, this);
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
    if (shown_.empty())
        showEmpty();
    empty_->setVisible(shown_.empty());
    list_->setVisible(!shown_.empty());
    showSelection();
}

void ObjectListView::showEmpty()
{
    const auto& kind = selection_.session().selectedKind();
    components::ui::EmptyState::Content content;
    content.title = kind ? QStringLiteral("No %1").arg(QString::fromStdString(kind->resource)) : QStringLiteral("No objects");
    content.systemImage = QStringLiteral("square.grid.2x2");
    if (kind) {
        const auto symbol = components::kindAppearance(*kind).symbolName;
        content.systemImage = QString::fromUtf8(symbol.data(), static_cast<int>(symbol.size()));
    }
    const auto& scope = selection_.session().namespaceScope();
    if (kind && kind->namespaced && scope && scope->isNamed())
        content.description = QStringLiteral("Nothing in the namespace %1.").arg(QString::fromStdString(scope->name()));
    if (content.title != empty_->content().title || content.description != empty_->content().description)
        empty_->setContent(std::move(content));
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
