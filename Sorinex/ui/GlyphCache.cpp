#include "Sorinex/ui/GlyphCache.h"

#include <QFontMetricsF>

#include <cmath>

namespace sorinex {

QFont GlyphCache::qtFont(const engine::FontRequest& request)
{
    QFont font(request.family.empty() ? QStringLiteral("DejaVu Sans Mono") : QString::fromStdString(request.family));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    font.setKerning(false);
    // Points as the desktop counts them (96 dots per inch), in device pixels.
    font.setPixelSize(std::max(1, int(std::lround(request.size * request.scale * 96.0 / 72.0))));
    return font;
}

engine::CellMetrics GlyphCache::measure(const engine::FontRequest& request)
{
    QFontMetricsF metrics(qtFont(request));
    engine::CellMetrics cell;
    cell.cellWidth = std::max(1, int(std::ceil(metrics.horizontalAdvance(QLatin1Char('M')))));
    cell.cellHeight = std::max(1, int(std::ceil(metrics.ascent() + metrics.descent())));
    cell.baseline = int(std::ceil(metrics.ascent()));
    return cell;
}

void GlyphCache::use(const engine::FontRequest& font)
{
    if (font.family == current_.family && font.size == current_.size && font.scale == current_.scale)
        return;
    current_ = font;
    glyphs_.clear();
    metrics_ = measure(font);
    for (int style = 0; style < 4; ++style) {
        QFont f = qtFont(font);
        f.setBold(style & 1);
        f.setItalic(style & 2);
        fonts_[std::size_t(style)] = f;
        raw_[std::size_t(style)] = QRawFont::fromFont(f);
    }
}

const GlyphCache::Glyphs& GlyphCache::glyphs(const QString& text, bool bold, bool italic)
{
    QString key = text;
    key.append(QChar(u'0' + styleIndex(bold, italic)));
    auto found = glyphs_.find(key);
    if (found != glyphs_.end())
        return *found;
    Glyphs entry;
    const auto& raw = rawFont(bold, italic);
    entry.indexes = raw.isValid() ? raw.glyphIndexesForString(text) : QVector<quint32>{};
    entry.needsFallback = entry.indexes.isEmpty() || entry.indexes.contains(0u);
    return *glyphs_.insert(key, entry);
}

} // namespace sorinex
