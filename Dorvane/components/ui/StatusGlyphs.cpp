#include "Dorvane/components/ui/StatusGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace dorvane::components::ui {

namespace {

enum class Shape { circle, octagon };
enum class Mark { check, cross, minus, question };

QPainterPath outline(Shape shape, const QRectF& box)
{
    QPainterPath path;
    if (shape == Shape::circle) {
        path.addEllipse(box);
        return path;
    }
    // A regular octagon with flat top and bottom edges.
    QPolygonF points;
    const QPointF centre = box.center();
    const qreal radius = box.width() / 2 / std::cos(M_PI / 8);
    for (int i = 0; i < 8; ++i) {
        const qreal angle = M_PI / 8 + i * M_PI / 4;
        points << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)) * std::cos(M_PI / 8);
    }
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

void drawMark(QPainter& painter, Mark mark, const QRectF& box, qreal stroke)
{
    const QPointF c = box.center();
    const qreal r = box.width() / 2;
    QPainterPath path;
    switch (mark) {
    case Mark::check:
        path.moveTo(c + QPointF(-0.45 * r, 0.02 * r));
        path.lineTo(c + QPointF(-0.12 * r, 0.35 * r));
        path.lineTo(c + QPointF(0.48 * r, -0.32 * r));
        break;
    case Mark::cross:
        path.moveTo(c + QPointF(-0.38 * r, -0.38 * r));
        path.lineTo(c + QPointF(0.38 * r, 0.38 * r));
        path.moveTo(c + QPointF(0.38 * r, -0.38 * r));
        path.lineTo(c + QPointF(-0.38 * r, 0.38 * r));
        break;
    case Mark::minus:
        path.moveTo(c + QPointF(-0.45 * r, 0));
        path.lineTo(c + QPointF(0.45 * r, 0));
        break;
    case Mark::question:
        path.moveTo(c + QPointF(-0.32 * r, -0.22 * r));
        path.arcTo(QRectF(c.x() - 0.32 * r, c.y() - 0.58 * r, 0.64 * r, 0.64 * r), 180, -225);
        path.lineTo(c + QPointF(0, 0.22 * r));
        break;
    }
    QPen pen(painter.brush().color(), stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(path, pen);
    if (mark == Mark::question)
        painter.drawEllipse(c + QPointF(0, 0.5 * r), stroke * 0.6, stroke * 0.6);
}

} // namespace

std::optional<QImage> StatusGlyphs::draw(std::string_view symbol, int pixels, const QColor& color)
{
    struct Glyph {
        Shape shape;
        Mark mark;
        bool filled;
    };
    std::optional<Glyph> glyph;
    if (symbol == "checkmark.circle.fill")
        glyph = Glyph{Shape::circle, Mark::check, true};
    else if (symbol == "checkmark.circle")
        glyph = Glyph{Shape::circle, Mark::check, false};
    else if (symbol == "xmark.octagon.fill")
        glyph = Glyph{Shape::octagon, Mark::cross, true};
    else if (symbol == "minus.circle.fill")
        glyph = Glyph{Shape::circle, Mark::minus, true};
    else if (symbol == "questionmark.circle.fill")
        glyph = Glyph{Shape::circle, Mark::question, true};
    if (!glyph || pixels <= 0)
        return std::nullopt;

    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(1.2, pixels / 9.0);
    const QRectF box = QRectF(0, 0, pixels, pixels).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = outline(glyph->shape, box);
    painter.setBrush(color);
    if (glyph->filled) {
        painter.fillPath(shape, color);
        // The mark is cut out of the filled shape, as a symbol's inner shape is.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        drawMark(painter, glyph->mark, box, stroke);
    } else {
        painter.strokePath(outline(glyph->shape, box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2)),
                           QPen(color, stroke * 0.8));
        drawMark(painter, glyph->mark, box, stroke);
    }
    return image;
}

} // namespace dorvane::components::ui
