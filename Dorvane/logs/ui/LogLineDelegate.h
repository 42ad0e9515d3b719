// Draws one log line: the container prefix in the secondary colour, the text in its level's colour,
// wrapped at word boundaries or not, a long line as its preview (at most four lines) with a "Show
// full line" link, and the selected match on the selection colour. Row heights are computed from
// character counts of the monospaced font, never by laying text out, so that a batch of thousands of
// rows sizes at once; painting breaks the rows at the same places.
#pragma once

#include <QStyledItemDelegate>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    std::size_t rowColumns() const;
    std::vector<std::size_t> rowStarts(const std::string& text, bool preview) const;
    int rowCount(const std::string& text, bool preview) const;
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
