// Draws one log line: the container prefix in the secondary colour, the text in its level's colour,
// wrapped or not, a long line as its preview (at most four lines) with a "Show full line" link, and
// the selected match on the selection colour. Row heights are computed from character counts of the
// monospaced font, never by laying text out, so that a batch of thousands of rows sizes at once.
#pragma once

#include <QStyledItemDelegate>

#include <cstdint>
#include <optional>

namespace dorvane::logs::ui {

class LogLineItemModel;

class LogLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    LogLineDelegate(const LogLineItemModel* model, QObject* parent = nullptr);

    void setWrap(bool wrap) { wrap_ = wrap; }
    void setHighlight(bool highlight) { highlight_ = highlight; }
    void setSelectedId(std::optional<std::int64_t> id) { selectedId_ = id; }
    /// The width rows are wrapped to.
    void setWidth(int width) { width_ = width; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    static constexpr int horizontalPadding = 8;
    static constexpr int previewLines = 4;

Q_SIGNALS:
    void showFullLine(int row);

private:
    int textLines(std::int64_t columns, bool preview) const;
    QRect linkRect(const QRect& row, int textLineCount) const;

    const LogLineItemModel* model_;
    QFont font_;
    QFont linkFont_;
    qreal charWidth_;
    int lineHeight_;
    int linkHeight_;
    bool wrap_ = true;
    bool highlight_ = true;
    std::optional<std::int64_t> selectedId_;
    int width_ = 600;
};

} // namespace dorvane::logs::ui
