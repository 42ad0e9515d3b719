/*
 * Makes the ground-filled pixmap a new sprite is drawn into, and hashes sprite keys.
 */
#include "Dorvane/events/ui/TextSprites.h"

#include <QtMath>

namespace dorvane::events::ui {

QPixmap TextSprites::blank(const Key& key)
{
    // Rounded up to whole device pixels so no edge is cut: 33 wide at 1.25 is 41.25, so 42.
    QPixmap drawn(qCeil(key.size.width() * key.ratio), qCeil(key.size.height() * key.ratio));
    drawn.setDevicePixelRatio(key.ratio);
    drawn.fill(QColor::fromRgba(key.ground));
    return drawn;
}

size_t qHash(const TextSprites::Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.font, key.text, key.wrapWidth, key.size.width(), key.size.height(), key.origin.x(),
                      key.origin.y(), key.ink, key.ground, key.ratio);
}

} // namespace dorvane::events::ui
