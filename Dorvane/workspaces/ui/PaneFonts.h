// The type of a workspace window at its scale: the standard size, or larger while presenting.
#pragma once

#include <QFont>

namespace dorvane::workspaces::ui {

/// How much larger presentation mode draws every text.
inline constexpr qreal presentationScale = 1.35;

inline QFont scaledFont(QFont font, qreal scale)
{
    if (scale == 1.0)
        return font;
    if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * scale));
    else
        font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

} // namespace dorvane::workspaces::ui
