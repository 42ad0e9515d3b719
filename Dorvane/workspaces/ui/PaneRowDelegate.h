// Draws one row of a workspace pane: the namespace (for lists across namespaces), the name, the
// summary of the server's cells and the age; half transparent while the object is being deleted,
// with the selection fill under the pointer when the row opens something.
#pragma once

#include <QStyledItemDelegate>

namespace dorvane::workspaces::ui {

class PaneRowsItemModel;

class PaneRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    PaneRowDelegate(const PaneRowsItemModel& rows, QObject* parent = nullptr);

    void setAllNamespaces(bool allNamespaces) { allNamespaces_ = allNamespaces; }
    /// Type scale of the window (larger while presenting).
    void setScale(qreal scale) { scale_ = scale; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const PaneRowsItemModel& rows_;
    bool allNamespaces_ = false;
    qreal scale_ = 1.0;
};

} // namespace dorvane::workspaces::ui
