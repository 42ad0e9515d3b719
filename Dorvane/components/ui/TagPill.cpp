/*
 * Paints a filled capsule and lets QLabel draw the text over it.
 */
#include "Dorvane/components/ui/TagPill.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace dorvane::components::ui {

TagPill::TagPill(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setFont(DesignTokens::caption2());
    setTextFormat(Qt::PlainText);
    setContentsMargins(4, 1, 4, 1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void TagPill::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel::paintEvent() opens its own, since a
        // widget takes only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // Half the height rounds the ends fully: a height of 16 gives a radius of 8.
        const qreal radius = height() / 2.0;
        capsule.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(capsule, DesignTokens::color(SystemColor::quaternary, palette()));
    }
    QLabel::paintEvent(event);
}

} // namespace dorvane::components::ui
