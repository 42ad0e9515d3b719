#include "Dorvane/components/ui/SparklineChart.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace dorvane::components::ui {

namespace {

// Room for the dot at the newest point, which sits on the edge.
constexpr qreal inset = 3;

} // namespace

SparklineChart::SparklineChart(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(chartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SparklineChart::setPoints(std::vector<SparklineHistory::ChartPoint> points)
{
    points_ = std::move(points);
    update();
}

std::vector<QPointF> SparklineChart::drawnPoints() const
{
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    std::vector<QPointF> out;
    out.reserve(points_.size());
    for (const auto& point : points_)
        out.emplace_back(area.left() + point.x * area.width(), area.bottom() - point.y * area.height());
    return out;
}

QSize SparklineChart::sizeHint() const { return {160, chartHeight}; }

void SparklineChart::paintEvent(QPaintEvent*)
{
    const auto drawn = drawnPoints();
    if (drawn.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = DesignTokens::color(SystemColor::secondary, palette());
    const qreal baseline = height() - inset;

    if (drawn.size() > 1) {
        QPainterPath line(drawn.front());
        for (std::size_t i = 1; i < drawn.size(); ++i)
            line.lineTo(drawn[i]);
        QPainterPath area = line;
        area.lineTo(drawn.back().x(), baseline);
        area.lineTo(drawn.front().x(), baseline);
        area.closeSubpath();
        QColor fill = secondary;
        fill.setAlphaF(secondary.alphaF() * 0.12);
        painter.fillPath(area, fill);
        QPen pen(secondary, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(line, pen);
    }
    // The dot marks the newest sample.
    painter.setPen(Qt::NoPen);
    painter.setBrush(secondary);
    painter.drawEllipse(drawn.back(), 2.5, 2.5);
}

} // namespace dorvane::components::ui
