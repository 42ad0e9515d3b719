// Draws one node of the topology outline on one line: the kind's symbol in its tint, the kind name,
// the object's name (monospaced, cut in the middle) and, at the trailing edge, the status chip.
// The outline's items carry what it draws (TopologyRow::Role), so that a poll that changes
// nothing repaints nothing.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace dorvane::detector {
struct TopologyNode;
}

class QStandardItem;

namespace dorvane::detector::ui {

class TopologyRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        uidRole = Qt::UserRole + 1,
        kindRole,
        chipRole,
        severityRole,
        kindSymbolRole,
        kindTintRole,
    };

    explicit TopologyRow(QObject* parent = nullptr);

    /// Writes the node's texts into the item, each only when it differs.
    static void fill(QStandardItem& item, const TopologyNode& node);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int spacing = 8;
    static constexpr int symbolSize = 16;

private:
    QPixmap glyph(const QString& symbol, const QColor& color, qreal ratio) const;

    mutable QHash<QString, QPixmap> glyphs_;
};

} // namespace dorvane::detector::ui
