// Draws a surface's frame with QPainter: cell backgrounds, glyph runs from the glyph cache,
// underlines, strike-through and the cursor. The painter works in device pixels.
#pragma once

#include "Sorinex/engine/SurfaceRenderer.h"
#include "Sorinex/ui/GlyphCache.h"

#include <QPainter>

namespace sorinex {

class SurfacePainter : public engine::SurfaceRenderer {
public:
    SurfacePainter(QPainter& painter, GlyphCache& glyphs) : painter_(painter), glyphs_(glyphs) {}

    void beginFrame(const engine::FrameInfo& frame) override;
    void drawRun(const engine::TextRun& run) override;
    void drawCursor(const engine::CursorFrame& cursor) override;
    void endFrame() override {}

private:
    void drawText(int row, int column, const std::string& text, std::uint8_t width, const engine::TextStyle& style,
        const engine::Rgb& color);

    QPainter& painter_;
    GlyphCache& glyphs_;
    engine::FrameInfo frame_;
};

QColor toQColor(const engine::Rgb& color);

} // namespace sorinex
