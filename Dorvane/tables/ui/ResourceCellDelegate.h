// Draws the resource table's special cells: a pod's status as a status chip (the severity's symbol
// before the text), the trash symbol before the name of a row whose deletion was requested, and
// the secondary text of wide columns.
#pragma once

#include <QStyledItemDelegate>

namespace dorvane::tables::ui {

class ResourceCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Over the trash symbol, "Deletion requested"; elsewhere the cell's own help text.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static constexpr const char* deletionRequestedText = "Deletion requested";

protected:
    // Secondary cells take the palette's placeholder colour, so that they follow light and dark.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    static QRect symbolRect(const QRect& cell);
};

} // namespace dorvane::tables::ui
