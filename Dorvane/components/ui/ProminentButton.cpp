#include "Dorvane/components/ui/ProminentButton.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace dorvane::components::ui {

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAccessibleName(text);
    setAttribute(Qt::WA_Hover);
}

void ProminentButton::paintEvent(QPaintEvent* event)
{
    if (!isEnabled()) {
        QPushButton::paintEvent(event);
        return;
    }
    // Drawn here rather than by the style with a button colour: the styles Debian ships wash a
    // button colour out, which would leave the main action pale. The size stays the style's.
    const QRect face = rect().adjusted(1, 1, -1, -1);
    QColor fill = DesignTokens::color(SystemColor::accent, palette());
    if (isDown())
        fill = fill.darker(120);
    else if (underMouse())
        fill = fill.lighter(108);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(face).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(shape, fill);
    painter.setPen(fill.darker(125));
    painter.drawPath(shape);
    if (hasFocus()) {
        QPen ring(palette().color(QPalette::HighlightedText));
        ring.setWidthF(1);
        painter.setPen(ring);
        painter.drawPath([&] {
            QPainterPath inner;
            inner.addRoundedRect(QRectF(face).adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
            return inner;
        }());
    }
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.setFont(font());
    painter.drawText(face, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

} // namespace dorvane::components::ui
