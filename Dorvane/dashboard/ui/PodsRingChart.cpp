#include "Dorvane/dashboard/ui/PodsRingChart.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvane::dashboard::ui {

using components::SystemColor;
using components::ui::DesignTokens;

namespace {

// A ring sector from `start` over `span` degrees (counter-clockwise, Qt's convention).
QPainterPath sector(const QRectF& outer, const QRectF& inner, double start, double span)
{
    QPainterPath path;
    path.arcMoveTo(outer, start);
    path.arcTo(outer, start, span);
    path.arcTo(inner, start + span, -span);
    path.closeSubpath();
    return path;
}

} // namespace

PodsRingChart::PodsRingChart(std::vector<NamespacePodsModel::Bucket> buckets, QWidget* parent)
    : QWidget(parent), buckets_(std::move(buckets))
{
    setFixedSize(side, side);
}

void PodsRingChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double total = double(NamespacePodsModel::total(buckets_));
    // The corner stroke adds half its width around each sector: the path stays that much inside.
    const double margin = cornerRadius / 2 + 0.5;
    const QRectF outer = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    const double outerRadius = outer.width() / 2;
    const double innerRadius = outerRadius * innerRatio;
    const QRectF inner(outer.center() - QPointF(innerRadius, innerRadius), QSizeF(innerRadius * 2, innerRadius * 2));
    if (total > 0) {
        // The inset is a length on the outer edge (plus what the corner stroke takes back), as an angle.
        const double insetDegrees =
            buckets_.size() > 1 ? (sectorInset + cornerRadius) / outerRadius * 180 / std::numbers::pi : 0;
        // Clockwise from twelve o'clock, as a chart reads.
        double start = 90;
        for (const auto& bucket : buckets_) {
            const double span = double(bucket.count) / total * 360;
            const double drawn = std::max(span - insetDegrees, 0.5);
            const QColor colour = DesignTokens::color(components::severityTint(bucket.severity), palette());
            QPainterPath path = sector(outer, inner, start - insetDegrees / 2, -drawn);
            // Rounded corners: the sector is stroked in its own colour with round joins.
            QPen round(colour, cornerRadius, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(round);
            painter.setBrush(colour);
            painter.drawPath(path);
            start -= span;
        }
    }
    QFont number = DesignTokens::title3Semibold();
    number.setStyleHint(QFont::Monospace);
    const QFont caption = DesignTokens::caption2();
    const QFontMetrics numberMetrics(number);
    const QFontMetrics captionMetrics(caption);
    const double height = numberMetrics.height() + captionMetrics.height();
    const double top = outer.center().y() - height / 2;
    painter.setFont(number);
    painter.setPen(DesignTokens::color(SystemColor::primary, palette()));
    painter.drawText(QRectF(0, top, width(), numberMetrics.height()), Qt::AlignCenter,
                     QString::number(qlonglong(total)));
    painter.setFont(caption);
    painter.setPen(DesignTokens::color(SystemColor::secondary, palette()));
    painter.drawText(QRectF(0, top + numberMetrics.height(), width(), captionMetrics.height()), Qt::AlignCenter,
                     QStringLiteral("pods"));
}

} // namespace dorvane::dashboard::ui
