// Draws the release list's two special cells: the release name over its namespace, and the status
// as a chip (its severity's symbol and colour beside the text).
#pragma once

#include <QStyledItemDelegate>

namespace dorvane::helm::ui {

class HelmRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit HelmRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace dorvane::helm::ui
