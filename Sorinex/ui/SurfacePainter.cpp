#include "Sorinex/ui/SurfacePainter.h"

#include <QGlyphRun>

namespace sorinex {

QColor toQColor(const engine::Rgb& color)
{
    return QColor(color.red, color.green, color.blue);
}

void SurfacePainter::beginFrame(const engine::FrameInfo& frame)
{
    frame_ = frame;
    glyphs_.use(frame.font);
}

void SurfacePainter::drawRun(const engine::TextRun& run)
{
    const auto& m = frame_.metrics;
    int top = run.row * m.cellHeight;
    int cells = int(run.cells.size());
    if (!(run.style.background == frame_.background))
        painter_.fillRect(run.column * m.cellWidth, top, cells * m.cellWidth, m.cellHeight, toQColor(run.style.background));

    // One glyph run for every cell the fonts cover; the rest through Qt's font fallback.
    QVector<quint32> indexes;
    QVector<QPointF> positions;
    for (int i = 0; i < cells; ++i) {
        const auto& text = run.cells[std::size_t(i)];
        if (text.empty() || text == " ")
            continue;
        auto qtext = QString::fromStdString(text);
        const auto& glyphs = glyphs_.glyphs(qtext, run.style.bold, run.style.italic);
        if (glyphs.needsFallback) {
            drawText(run.row, run.column + i, text, run.widths[std::size_t(i)], run.style, run.style.foreground);
            continue;
        }
        for (auto index : glyphs.indexes) {
            indexes.push_back(index);
            positions.push_back(QPointF((run.column + i) * m.cellWidth, top + m.baseline));
        }
    }
    if (!indexes.isEmpty()) {
        QGlyphRun glyphRun;
        glyphRun.setRawFont(glyphs_.rawFont(run.style.bold, run.style.italic));
        glyphRun.setGlyphIndexes(indexes);
        glyphRun.setPositions(positions);
        painter_.setPen(toQColor(run.style.foreground));
        painter_.drawGlyphRun(QPointF(0, 0), glyphRun);
    }
    if (run.style.underline)
        painter_.fillRect(run.column * m.cellWidth, top + m.baseline + 1, cells * m.cellWidth,
            std::max(1, m.cellHeight / 14), toQColor(run.style.foreground));
    if (run.style.strikethrough)
        painter_.fillRect(run.column * m.cellWidth, top + m.cellHeight / 2, cells * m.cellWidth,
            std::max(1, m.cellHeight / 14), toQColor(run.style.foreground));
}

void SurfacePainter::drawText(int row, int column, const std::string& text, std::uint8_t width,
    const engine::TextStyle& style, const engine::Rgb& color)
{
    const auto& m = frame_.metrics;
    painter_.setFont(glyphs_.font(style.bold, style.italic));
    painter_.setPen(toQColor(color));
    QRectF cell(column * m.cellWidth, row * m.cellHeight, std::max<int>(width, 1) * m.cellWidth, m.cellHeight);
    painter_.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
}

void SurfacePainter::drawCursor(const engine::CursorFrame& cursor)
{
    const auto& m = frame_.metrics;
    QRect cell(cursor.column * m.cellWidth, cursor.row * m.cellHeight, m.cellWidth, m.cellHeight);
    auto color = toQColor(cursor.color);
    if (!cursor.focused) {
        painter_.setPen(color);
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(cell.adjusted(0, 0, -1, -1));
        return;
    }
    int thickness = std::max(2, m.cellHeight / 10);
    switch (cursor.shape) {
    case engine::CursorShape::block:
        painter_.fillRect(cell, color);
        if (!cursor.cellText.empty())
            drawText(cursor.row, cursor.column, cursor.cellText, 1, {}, cursor.textColor);
        break;
    case engine::CursorShape::underline:
        painter_.fillRect(cell.left(), cell.bottom() - thickness + 1, cell.width(), thickness, color);
        break;
    case engine::CursorShape::bar:
        painter_.fillRect(cell.left(), cell.top(), thickness, cell.height(), color);
        break;
    }
}

} // namespace sorinex
