#include "Dorvane/components/ui/CapacityBar.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace dorvane::components::ui {

namespace {

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color)
{
    QPainterPath capsule;
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    capsule.addRoundedRect(rect, radius, radius);
    painter.fillPath(capsule, color);
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

CapacityBar::CapacityBar(std::optional<double> fraction, std::optional<double> tick, QWidget* parent)
    : QWidget(parent), fraction_(fraction), tick_(tick)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

std::optional<QRectF> CapacityBar::fillRect() const
{
    if (!fraction_)
        return std::nullopt;
    const qreal width = std::max<qreal>(minimumFill, this->width() * std::clamp(*fraction_, 0.0, 1.0));
    return QRectF(0, 0, std::min<qreal>(width, std::max(this->width(), minimumFill)), barHeight);
}

std::optional<QRectF> CapacityBar::tickRect() const
{
    if (!tick_)
        return std::nullopt;
    return QRectF(std::clamp(*tick_, 0.0, 1.0) * (width() - 2), 0, 2, barHeight);
}

QSize CapacityBar::sizeHint() const { return {80, barHeight}; }

void CapacityBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillCapsule(painter, QRectF(rect()), DesignTokens::color(SystemColor::quaternary, palette()));
    if (const auto fill = fillRect())
        fillCapsule(painter, *fill, withOpacity(DesignTokens::color(SystemColor::secondary, palette()), 0.45));
    if (const auto tick = tickRect())
        fillCapsule(painter, *tick, withOpacity(DesignTokens::color(SystemColor::primary, palette()), 0.7));
}

} // namespace dorvane::components::ui
