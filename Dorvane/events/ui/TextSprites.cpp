#include "Dorvane/events/ui/TextSprites.h"

#include <QtMath>

#include <utility>

namespace dorvane::events::ui {

const QPixmap* TextSprites::find(const Key& key)
{
    if (const auto found = recent_.constFind(key); found != recent_.constEnd())
        return &*found;
    if (const auto older = older_.find(key); older != older_.end()) {
        QPixmap moved = std::move(*older);
        older_.erase(older);
        return &keep(key, std::move(moved));
    }
    return nullptr;
}

QPixmap TextSprites::blank(const Key& key)
{
    QPixmap drawn(qCeil(key.size.width() * key.ratio), qCeil(key.size.height() * key.ratio));
    drawn.setDevicePixelRatio(key.ratio);
    drawn.fill(QColor::fromRgba(key.ground));
    return drawn;
}

const QPixmap& TextSprites::keep(const Key& key, QPixmap drawn)
{
    const auto bytes = std::size_t(drawn.width()) * std::size_t(drawn.height()) * 4;
    if (recentBytes_ + bytes > bytesKept) {
        older_ = std::exchange(recent_, {});
        recentBytes_ = 0;
    }
    recentBytes_ += bytes;
    return *recent_.insert(key, std::move(drawn));
}

size_t qHash(const TextSprites::Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.font, key.text, key.wrapWidth, key.size.width(), key.size.height(), key.origin.x(),
                      key.origin.y(), key.ink, key.ground, key.ratio);
}

} // namespace dorvane::events::ui
