// The terminal's fonts and the glyphs already looked up in them: one raw font per style, and per
// cell text the glyph indexes to draw (or that it needs Qt's font fallback).
#pragma once

#include "Sorinex/engine/SurfaceRenderer.h"

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <QVector>

#include <array>

namespace sorinex {

class GlyphCache : public engine::FontMetricsSource {
public:
    struct Glyphs {
        QVector<quint32> indexes;
        bool needsFallback = false;
    };

    // Makes `font` the one in use; a change of family, size or scale empties the cache.
    void use(const engine::FontRequest& font);
    const Glyphs& glyphs(const QString& text, bool bold, bool italic);
    const QRawFont& rawFont(bool bold, bool italic) const { return raw_[styleIndex(bold, italic)]; }
    const QFont& font(bool bold, bool italic) const { return fonts_[styleIndex(bold, italic)]; }
    const engine::CellMetrics& metrics() const { return metrics_; }
    int size() const { return int(glyphs_.size()); }

    engine::CellMetrics measure(const engine::FontRequest& font) override;

    static QFont qtFont(const engine::FontRequest& font);

private:
    static int styleIndex(bool bold, bool italic) { return (bold ? 1 : 0) + (italic ? 2 : 0); }

    engine::FontRequest current_{"\x01", 0, 0};
    std::array<QFont, 4> fonts_;
    std::array<QRawFont, 4> raw_;
    engine::CellMetrics metrics_;
    QHash<QString, Glyphs> glyphs_;
};

} // namespace sorinex
