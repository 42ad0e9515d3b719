/*
 * Stores a symbol, a text and their colours, and paints them left to right as padding, glyph,
 * spacing, text. The setters that affect size request a new layout as well as a repaint. The size
 * hints, textWidthAvailable() and paintEvent() each work out that same row on their own, so a
 * change to the arithmetic in one has to be made in the others, or the text is elided at the very
 * width the label asked for.
 */
#include "Dorvane/components/ui/SymbolTextLabel.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"

#include <QFontMetrics>
#include <QPainter>

namespace dorvane::components::ui {

SymbolTextLabel::SymbolTextLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SymbolTextLabel::setSymbol(std::string_view symbol, SystemColor color)
{
    if (symbol_ == symbol && symbolColor_ == color)
        return;
    symbol_ = symbol;
    symbolColor_ = color;
    updateGeometry();
    update();
}

void SymbolTextLabel::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void SymbolTextLabel::setTextColor(SystemColor color)
{
    if (textColor_ == color)
        return;
    textColor_ = color;
    // A colour takes no room, so a repaint is enough and the layout is left alone.
    update();
}

void SymbolTextLabel::setTextFont(const QFont& font)
{
    setFont(font);
    updateGeometry();
    update();
}

void SymbolTextLabel::setPadding(const QMargins& padding)
{
    padding_ = padding;
    updateGeometry();
    update();
}

void SymbolTextLabel::setSpacing(int spacing)
{
    spacing_ = spacing;
    updateGeometry();
    update();
}

void SymbolTextLabel::setExpanding(bool expanding)
{
    // The vertical policy stays Fixed either way, which holds the label at the height of its size
    // hint.
    setSizePolicy(expanding ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int SymbolTextLabel::symbolSize() const
{
    // A glyph a little taller than the capitals, as symbols set in text are.
    return std::max(12, QFontMetrics(font()).height());
}

QSize SymbolTextLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int glyph = symbol_.empty() ? 0 : symbolSize();
    // One pixel more than the advance, so that at the hinted width the text fits and is not
    // elided.
    const int textWidth = text_.isEmpty() ? 0 : metrics.horizontalAdvance(text_) + 1;
    const int gap = glyph > 0 && textWidth > 0 ? spacing_ : 0;
    const int height = std::max(glyph, metrics.height());
    // With 4 of padding on each side, a 16 glyph, a spacing of 4 and an advance of 50, the width
    // is 4 + 16 + 4 + 51 + 4 = 79.
    return {padding_.left() + glyph + gap + textWidth + padding_.right(), padding_.top() + height + padding_.bottom()};
}

QSize SymbolTextLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const int glyph = symbol_.empty() ? 0 : symbolSize();
    const int ellipsis = text_.isEmpty() ? 0 : metrics.horizontalAdvance(QStringLiteral("…")) + spacing_;
    return {padding_.left() + glyph + ellipsis + padding_.right(), sizeHint().height()};
}

int SymbolTextLabel::textWidthAvailable() const
{
    const int glyph = symbol_.empty() ? 0 : symbolSize() + spacing_;
    // The clamp covers a label narrower than its padding and glyph. At a width of 79 in the
    // sizeHint() example, 79 - 8 - 20 leaves the 51 the text needs.
    return std::max(0, width() - padding_.left() - padding_.right() - glyph);
}

QString SymbolTextLabel::displayedText() const
{
    return QFontMetrics(font()).elidedText(text_, Qt::ElideRight, textWidthAvailable());
}

void SymbolTextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect content = rect().marginsRemoved(padding_);
    int x = content.left();
    if (!symbol_.empty()) {
        const int glyph = symbolSize();
        const QPixmap pixmap = SymbolIcons::tintedPixmap(symbol_, glyph, DesignTokens::color(symbolColor_, palette()),
                                                         devicePixelRatioF());
        painter.drawPixmap(QPoint(x, content.top() + (content.height() - glyph) / 2), pixmap);
        // The text moves right even when the pixmap is null, matching the room sizeHint() reserves
        // for any non-empty symbol name.
        x += glyph + spacing_;
    }
    if (text_.isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(isEnabled() ? DesignTokens::color(textColor_, palette())
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    // QRect::right() is left + width - 1, hence the + 1. Content from 4 to 74 with x at 24 gives a
    // text width of 51, the same as textWidthAvailable().
    const QRect textRect(x, content.top(), content.right() - x + 1, content.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedText());
}

} // namespace dorvane::components::ui
