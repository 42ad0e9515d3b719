// Draws one node of the topology outline on one line: the kind's symbol in its tint, the kind name,
// the object's name (monospaced, cut in the middle) and, at the trailing edge, the status chip.
// The outline's items carry what it draws (TopologyRow::Role), so that a poll that changes
// nothing repaints nothing, and what that was made from, so that such a poll costs little.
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
        drawnRole, // the parts of the node the other roles were made from
    };

    explicit TopologyRow(QObject* parent = nullptr);

    /// Writes the node's texts into the item, each only when it differs, and nothing when the item
    /// was last filled from a node that draws the same.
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
