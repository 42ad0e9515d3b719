#include "Dorvane/logs/ui/LogLineDelegate.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/logs/BufferedLogLine.h"
#include "Dorvane/logs/ui/LogLineItemModel.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace dorvane::logs::ui {

using components::ui::DesignTokens;

namespace {

std::int64_t columnsOf(const std::string& text)
{
    std::int64_t columns = 0;
    for (char c : text)
        columns += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    return columns;
}

std::int64_t rowColumns(const BufferedLogLine& line)
{
    const std::int64_t prefix = line.container ? columnsOf(*line.container) + 3 : 0;
    return prefix + (line.preview ? columnsOf(*line.preview) + 1 : line.columns);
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
    charWidth_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    lineHeight_ = static_cast<int>(std::ceil(metrics.lineSpacing()));
    linkHeight_ = static_cast<int>(std::ceil(QFontMetricsF(linkFont_).lineSpacing())) + 2;
}

int LogLineDelegate::textLines(std::int64_t columns, bool preview) const
{
    if (!wrap_)
        return 1;
    const auto perLine = std::max<std::int64_t>(1, static_cast<std::int64_t>((width_ - 2 * horizontalPadding) / charWidth_));
    const auto lines = std::max<std::int64_t>(1, (columns + perLine - 1) / perLine);
    return static_cast<int>(preview ? std::min<std::int64_t>(lines, previewLines) : std::min<std::int64_t>(lines, 100000));
}

QSize LogLineDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* line = model_->lineAt(index.row());
    if (!line)
        return {0, lineHeight_};
    const auto columns = rowColumns(*line);
    const int height = textLines(columns, line->preview.has_value()) * lineHeight_ + (line->preview ? linkHeight_ : 0);
    const int width = wrap_ ? width_ : static_cast<int>(std::ceil(columns * charWidth_)) + 2 * horizontalPadding;
    return {width, height};
}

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

    QString prefix;
    if (line->container)
        prefix = QStringLiteral("[%1] ").arg(QString::fromStdString(*line->container));
    const QString body = line->preview ? QString::fromStdString(*line->preview) + QStringLiteral("\u2026")
                                       : QString::fromStdString(line->text);
    QTextLayout layout(prefix + body, font_);
    QTextOption textOption;
    textOption.setWrapMode(wrap_ ? QTextOption::WrapAnywhere : QTextOption::NoWrap);
    layout.setTextOption(textOption);
    QList<QTextLayout::FormatRange> formats;
    if (!prefix.isEmpty()) {
        QTextCharFormat format;
        format.setForeground(DesignTokens::color(components::SystemColor::secondary, palette));
        formats.append({0, static_cast<int>(prefix.size()), format});
    }
    QColor bodyColor = DesignTokens::color(components::SystemColor::primary, palette);
    if (highlight_ && line->level == LogLevel::warning)
        bodyColor = DesignTokens::color(components::SystemColor::orange, palette);
    else if (highlight_ && line->level == LogLevel::error)
        bodyColor = DesignTokens::color(components::SystemColor::red, palette);
    QTextCharFormat bodyFormat;
    bodyFormat.setForeground(bodyColor);
    formats.append({static_cast<int>(prefix.size()), static_cast<int>(body.size()), bodyFormat});
    layout.setFormats(formats);

    const int maxLines = line->preview ? previewLines : std::numeric_limits<int>::max();
    const qreal lineWidth = wrap_ ? option.rect.width() - 2 * horizontalPadding : 1e9;
    layout.beginLayout();
    int count = 0;
    qreal y = 0;
    while (count < maxLines) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(lineWidth);
        textLine.setPosition(QPointF(0, y));
        y += lineHeight_;
        ++count;
    }
    layout.endLayout();
    painter->setClipRect(option.rect);
    for (int i = 0; i < layout.lineCount(); ++i)
        layout.lineAt(i).draw(painter, QPointF(option.rect.left() + horizontalPadding, option.rect.top()));

    if (line->preview) {
        const int drawn = textLines(rowColumns(*line), true);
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
    if (!linkRect(option.rect, textLines(rowColumns(*line), true)).contains(mouse->position().toPoint()))
        return false;
    Q_EMIT showFullLine(index.row());
    return true;
}

} // namespace dorvane::logs::ui
