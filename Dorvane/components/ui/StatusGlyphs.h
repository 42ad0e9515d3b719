// The status symbols drawn as their shapes: a check in a circle, a cross in an octagon, a minus or a
// question mark in a circle. The icon theme's emblems for them are rounded squares, which read as
// check boxes at the sizes of a status chip.
#pragma once

#include <QColor>
#include <QImage>

#include <optional>
#include <string_view>

namespace dorvane::components::ui {

class StatusGlyphs {
public:
    // The glyph `pixels` square in `color`, its marks cut out of a filled shape; none for a symbol
    // that is not one of them.
    static std::optional<QImage> draw(std::string_view symbol, int pixels, const QColor& color);
};

} // namespace dorvane::components::ui
