// Draws the palette's rows: a section heading in small semibold type, or a result's symbol in its
// tint beside its title over its monospaced subtitle, on the selection fill when highlighted.
#pragma once

#include <QStyledItemDelegate>

namespace dorvane::palette::ui {

class PaletteRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace dorvane::palette::ui
