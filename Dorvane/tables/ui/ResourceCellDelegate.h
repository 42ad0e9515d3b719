// Draws the resource table's special cells: a pod's status as a status chip (the severity's symbol
// before the text) and the trash symbol before the name of a row whose deletion was requested.
#pragma once

#include <QStyledItemDelegate>

namespace dorvane::tables::ui {

class ResourceCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace dorvane::tables::ui
