// Texts drawn once, on the plain background of the rows that show them, into pixmaps that are
// copied where a row shows that text again: copying a pixmap costs a row a fraction of blending
// its glyphs one by one, and a storm repaints every row it shows at each publication.
#pragma once

#include "Dorvane/events/ui/TwoGenerations.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QString>

#include <cstddef>

namespace dorvane::events::ui {

class TextSprites {
public:
    /// What a sprite shows, all of what it was drawn from.
    struct Key {
        const void* font = nullptr; // the drawing's own font, alive while the sprites are
        QString text;
        int wrapWidth = 0; // a wrapped text's width; 0 for one line
        QSize size;        // logical
        QPointF origin;    // where the text starts in the sprite
        QRgb ink = 0;
        QRgb ground = 0;
        qreal ratio = 1;

        bool operator==(const Key&) const = default;
    };

    /// Of each of the two generations: a few screens of rows' texts.
    static constexpr std::size_t bytesKept = std::size_t(6) << 20;

    /// The sprite of `key`: kept, or filled with its ground and drawn by `draw(painter)` now.
    template <typename Draw>
    const QPixmap& sprite(const Key& key, Draw draw)
    {
        if (const QPixmap* kept = kept_.find(key))
            return *kept;
        QPixmap drawn = blank(key);
        {
            QPainter painter(&drawn);
            painter.setPen(QColor::fromRgba(key.ink));
            draw(painter);
        }
        const auto bytes = std::size_t(drawn.width()) * std::size_t(drawn.height()) * 4;
        return kept_.keep(key, std::move(drawn), bytes);
    }

private:
    static QPixmap blank(const Key& key);

    TwoGenerations<Key, QPixmap> kept_{bytesKept};
};

size_t qHash(const TextSprites::Key& key, size_t seed = 0) noexcept;

} // namespace dorvane::events::ui
