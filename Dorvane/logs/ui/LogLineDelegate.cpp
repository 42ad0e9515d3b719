/*
 * Sizes and paints rows from the same wrapping arithmetic: rowText builds the UTF-8 text,
 * rowColumns turns the width into a column count, and rowCount and rowStarts break the text by it.
 * sizeHint uses the count, paint uses the starts, and editorEvent repeats the count to find where
 * the link was drawn. The wrap mode and width are stored state, so the view must be made to lay
 * its rows out again after either changes, or painted rows no longer fit the heights it holds.
 */
#include "Dorvane/logs/ui/LogLineDelegate.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/logs/BufferedLogLine.h"
#include "Dorvane/logs/LogLineWrap.h"
#include "Dorvane/logs/ui/LogLineItemModel.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <string>

namespace dorvane::logs::ui {

using components::ui::DesignTokens;

namespace {

// What a row shows, in UTF-8: the container prefix, then the text or its preview with an ellipsis.
std::string rowText(const BufferedLogLine& line)
{
    std::string text;
    if (line.container)
        text = "[" + *line.container + "] ";
    if (line.preview)
        text += *line.preview + "\u2026";
    else
        text += line.text;
    return text;
}

// The 3 is the two brackets and the space: container "web" gives "[web] ", 6 bytes.
std::size_t prefixBytes(const BufferedLogLine& line) { return line.container ? line.container->size() + 3 : 0; }

// UTF-16 units of valid UTF-8: one per character, two for one outside the basic plane.
int utf16Length(std::string_view bytes)
{
    int length = 0;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A continuation byte (10xxxxxx) adds nothing. "é" (C3 A9) counts 1; a character of four
        // bytes starts at F0 or above and counts 2, its surrogate pair.
        length += (byte & 0xC0) == 0x80 ? 0 : (byte >= 0xF0 ? 2 : 1);
    }
    return length;
}

QString linkText(const BufferedLogLine& line)
{
    return QStringLiteral("Long line \u00B7 %1 bytes \u00B7 Show full line").arg(static_cast<qlonglong>(line.text.size()));
}

} // namespace

LogLineDelegate::LogLineDelegate(const LogLineItemModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), font_(DesignTokens::calloutMono()), linkFont_(DesignTokens::caption())
{
    const QFontMetricsF metrics(font_);
    // At least 1, since rowColumns divides by it.
    charWidth_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    lineHeight_ = static_cast<int>(std::ceil(metrics.lineSpacing()));
    linkHeight_ = static_cast<int>(std::ceil(QFontMetricsF(linkFont_).lineSpacing())) + 2;
}

std::size_t LogLineDelegate::rowColumns() const
{
    // Width 600 less 8 on both sides is 584; at 7.5 per character that is 77.9, cut to 77 whole
    // columns. A width smaller than the padding still gives one column.
    return static_cast<std::size_t>(std::max<qreal>(1, (width_ - 2 * horizontalPadding) / charWidth_));
}

std::vector<std::size_t> LogLineDelegate::rowStarts(const std::string& text, bool preview) const
{
    if (!wrap_)
        return {0};
    // A preview that breaks into 7 rows is cut to 5 starts: 4 to show and the fifth as the end of
    // row 4.
    auto starts = wrappedRowStarts(text, rowColumns());
    // A preview shows its first rows; the start after the last shown one is kept as its end.
    if (preview && starts.size() > std::size_t(previewLines) + 1)
        starts.resize(std::size_t(previewLines) + 1);
    return starts;
}

// Must agree with rowStarts: one row without wrapping, and at most previewLines for a preview,
// where rowStarts may hold one start more.
int LogLineDelegate::rowCount(const std::string& text, bool preview) const
{
    if (!wrap_)
        return 1;
    return static_cast<int>(wrappedRowCount(text, rowColumns(), preview ? std::size_t(previewLines) : SIZE_MAX));
}

QSize LogLineDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* line = model_->lineAt(index.row());
    if (!line)
        return {0, lineHeight_};
    const std::string text = rowText(*line);
    const int height = rowCount(text, line->preview.has_value()) * lineHeight_ + (line->preview ? linkHeight_ : 0);
    if (wrap_)
        return {width_, height};
    // Bytes other than continuation bytes are counted, which gives one per character, so the width
    // needs no layout.
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return {static_cast<int>(std::ceil(double(characters) * charWidth_)) + 2 * horizontalPadding, height};
}

// The width comes from a sample with seven digits, so painting and hit testing get the same
// rectangle whatever the line's size is.
QRect LogLineDelegate::linkRect(const QRect& row, int textLineCount) const
{
    return {row.left() + horizontalPadding, row.top() + textLineCount * lineHeight_,
            QFontMetrics(linkFont_).horizontalAdvance(QStringLiteral("Long line \u00B7 0000000 bytes \u00B7 Show full line")),
            linkHeight_};
}

void LogLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* line = model_->lineAt(index.row());
    if (!line)
        return;
    painter->save();
    const QPalette& palette = option.palette;
    if (selectedId_ && *selectedId_ == line->id) {
        QColor selection = palette.color(QPalette::Highlight);
        selection.setAlphaF(0.35);
        painter->fillRect(option.rect, selection);
    }

    // Rows break where sizeHint counted them, so the text always fills the height it was given.
    const std::string text = rowText(*line);
    const auto starts = rowStarts(text, line->preview.has_value());
    const std::size_t shownRows = line->preview ? std::min(starts.size(), std::size_t(previewLines)) : starts.size();
    const QString shown = QString::fromStdString(text);
    QTextLayout layout(shown, font_);
    QTextOption textOption;
    // Each row ends where setNumColumns says; the wrap mode only lets a row end inside a word.
    textOption.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(textOption);
    QList<QTextLayout::FormatRange> formats;
    // Format ranges count UTF-16 units while the wrapping offsets are UTF-8 bytes, so lengths are
    // converted here and for the rows below.
    const int prefixLength = utf16Length(std::string_view(text).substr(0, prefixBytes(*line)));
    if (prefixLength > 0) {
        QTextCharFormat format;
        format.setForeground(DesignTokens::color(components::SystemColor::secondary, palette));
        formats.append({0, prefixLength, format});
    }
    QColor bodyColor = DesignTokens::color(components::SystemColor::primary, palette);
    if (highlight_ && line->level == LogLevel::warning)
        bodyColor = DesignTokens::color(components::SystemColor::orange, palette);
    else if (highlight_ && line->level == LogLevel::error)
        bodyColor = DesignTokens::color(components::SystemColor::red, palette);
    QTextCharFormat bodyFormat;
    bodyFormat.setForeground(bodyColor);
    formats.append({prefixLength, static_cast<int>(shown.size()) - prefixLength, bodyFormat});
    layout.setFormats(formats);

    layout.beginLayout();
    qreal y = 0;
    for (std::size_t i = 0; i < shownRows; ++i) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        // The last row ends at the end of the text unless a preview was cut, when the extra start
        // ends it.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        textLine.setNumColumns(utf16Length(std::string_view(text).substr(starts[i], end - starts[i])));
        textLine.setPosition(QPointF(0, y));
        // The step is the fixed lineHeight_ that sizeHint multiplied by, not the laid out line's
        // own height.
        y += lineHeight_;
    }
    layout.endLayout();
    painter->setClipRect(option.rect);
    for (int i = 0; i < layout.lineCount(); ++i)
        layout.lineAt(i).draw(painter, QPointF(option.rect.left() + horizontalPadding, option.rect.top()));

    if (line->preview) {
        // A preview of two rows has its link right under them, not under a fourth.
        const int drawn = static_cast<int>(shownRows);
        painter->setFont(linkFont_);
        painter->setPen(palette.color(QPalette::Link));
        painter->drawText(linkRect(option.rect, drawn), Qt::AlignLeft | Qt::AlignVCenter, linkText(*line));
    }
    painter->restore();
}

bool LogLineDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* line = model_->lineAt(index.row());
    if (!line || !line->preview)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The row count is worked out again with the preview limit, as in sizeHint, so the tested
    // rectangle is the painted one.
    if (!linkRect(option.rect, rowCount(rowText(*line), true)).contains(mouse->position().toPoint()))
        return false;
    Q_EMIT showFullLine(index.row());
    return true;
}

} // namespace dorvane::logs::ui
